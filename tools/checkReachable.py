#!/usr/bin/env python3
"""Fails when the program holds a function that main cannot reach. Run by CTest:

  checkReachable.py --cxx g++ --main main.o --link "-fopenmp" --work DIR LIB...

The libraries are the program's own, compiled without optimisation and with one section per
function (-O0 -ffunction-sections, so that no function is inlined away). They are linked whole with
main, and the linker drops every section main does not reach (--gc-sections). A function of these
libraries is unreachable when every copy of it was dropped (an inline function or a template has a
copy in each object that uses it; the linker keeps one). The verify family, the invariant checks
that only tests call (a name with "verify", or a file named *_verify.cpp), counts as reached, with
all it calls. The code that no option reaches lives in the dormant library (dormant/), which is not
linked here: a live function that calls into it fails the link, and so the check.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--cxx", required=True)
parser.add_argument("--main", required=True)
parser.add_argument("--link", default="")
parser.add_argument("--work", required=True)
parser.add_argument("libs", nargs="+")
args = parser.parse_args()
os.makedirs(args.work, exist_ok=True)

# Every text symbol the libraries define, with the objects that define it.
nm = subprocess.run(["nm", "-A", "--defined-only", *args.libs], capture_output=True, text=True, check=True)
defined = collections.defaultdict(list)
for line in nm.stdout.splitlines():
    m = re.match(r"^[^:]+:([^:]+):[0-9a-f]+ ([TtW]) (\S+)$", line)
    if m:
        defined[(m.group(3), m.group(2))].append(m.group(1))

# The standard library's and Eigen's, and the thread helpers of libstdc++ that every object using
# std::mutex holds a private copy of (only the copy of the object whose caller was kept stays).
foreign = re.compile(r"^(_Z(N[KVRO]*)?(S[tabsiod]|9__gnu_cxx|5Eigen)|_ZL\d+__gthread_)")

# The verify family as extra roots of the link: kept, with everything they call.
roots = sorted({symbol for (symbol, kind), objects in defined.items()
                if kind in "TW" and ("verify" in symbol.lower() or any(o.endswith("_verify.cpp.o") for o in objects))})
with open(f"{args.work}/roots", "w") as f:
    f.write("\n".join(f"-Wl,--undefined={symbol}" for symbol in roots) + "\n")

link = subprocess.run([args.cxx, "-o", f"{args.work}/lorvane_reach", args.main, "-Wl,--whole-archive", *args.libs,
                       "-Wl,--no-whole-archive", *args.link.split(), "-Wl,--gc-sections", "-Wl,--print-gc-sections",
                       f"@{args.work}/roots"], capture_output=True, text=True)
if link.returncode != 0:
    sys.exit("The program's libraries do not link with main alone (does a live function call the dormant "
             "library?):\n" + link.stderr)

# Sections the linker dropped: ".text.<symbol>" (".text.<symbol>[<group>]" for a copy of an inline
# function or a template) of object <object> in an archive.
removed = set()
for symbol, where in re.findall(r"removing unused section '\.text\.([^'\[]+)(?:\[[^']*\])?' in file '([^']+)'",
                                link.stderr):
    member = re.search(r"\(([^)]+)\)$", where)
    if member:
        removed.add((symbol, member.group(1)))

unreachable = []
for (symbol, kind), objects in defined.items():
    if foreign.match(symbol):
        continue
    if kind == "W":
        if objects and all((symbol, o) in removed for o in objects):
            unreachable.append((symbol, objects[0]))
    else:
        unreachable += [(symbol, o) for o in objects if (symbol, o) in removed]

if unreachable:
    names = subprocess.run(["c++filt"], input="\n".join(s for s, _ in unreachable), capture_output=True, text=True,
                           check=True).stdout.splitlines()
    lines = sorted(f"  {name}   ({o})" for name, (_, o) in zip(names, unreachable))
    sys.exit(f"{len(lines)} functions of the program that main cannot reach (move the dormant ones to dormant/, "
             "remove the others):\n" + "\n".join(lines))
print("Reachability: every function of the program's libraries is reachable from main")
