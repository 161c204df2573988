#!/usr/bin/env python3
"""Makes the writes of data runs fail and checks what each failed run leaves.

    tools/fuzz-writes.py path/to/lorvane [--rounds N] [--seed S] [--work DIR] [--kinds a,b,...]

Meant for the ASan+UBSan build (build/asan/run/lorvane), run as root (it mounts tmpfs file systems).
Every kind of data run (spectra, trees with -T, temporary files with -k 1, no project file with -x,
bootstraps, the rows of a template) first runs whole on the ordinary disk: its files are the
reference. Then each run is made to fail in two ways:
  - every output file of the reference in turn is made a link to /dev/full before the run (each
    write to it fails: "No space left on device");
  - the run's directory is a tmpfs of a random size, from a twentieth of what the reference writes
    to a little more than all of it (a run that fits must then write the reference's files, and so
    must a run whose link was replaced by a rename).
Each run that fails is checked:
  - status 1, no sanitizer report;
  - one message that names a file (in double quotes) and the system's reason, and
    "Exiting program." once;
  - no temporary file or directory left;
  - every project file is listed in its run's batch list and is the reference's, byte for byte;
  - every tree file is the reference's up to the first data set its batch lists do not name (with
    -x: up to the first data set it does not hold whole), then "end;" (or ends where the reference's
    block of the failed run began, when that run wrote no data set);
  - every spectrum file with a count line holds as many whole observations as it says, and those of
    the data sets listed with their replicates; the table of likelihoods has whole rows.
After a failed data set the run still writes the likelihoods of the complete ones to its table: on
a full disk that write may fail too, and is said after "Exiting program." (counted apart, as "table
after the failed data set").
A run whose files fail a check is kept under the work directory. The last line counts the runs and
the faults found, by check.
"""

import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys

from fuzzsupport import COUNT_LINE, SANITIZER, oneDemeModel, write

# A message of a failed write: a file in double quotes, then the system's reason.
MESSAGE = re.compile(r'^Unable to [a-z ]+"[^"]+"[^:]*: [A-Z][^:]*[a-z]\.?( Exiting program\.)?$')

ONE_DEME = oneDemeModel(10000, 20, 16, 'DNA 20000 1e-7 1e-7 0.33')

RECOMBINING = oneDemeModel(20000, 30, 4, 'DNA 500000 1e-8 1e-9 0.33')



def setUpInputs(work, examples):
    """The models and options of every kind of run, written into work/inputs."""
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs, exist_ok=True)
    write(os.path.join(inputs, "m.par"), ONE_DEME)
    write(os.path.join(inputs, "r.par"), RECOMBINING)
    shutil.copy(os.path.join(examples, "two_demes_split.tpl"), inputs)
    write(os.path.join(inputs, "split.def"), "NPOP1\tNPOP2\tTDIV\tRESIZE\n1000\t2000\t500\t1\n3000\t1000\t2000\t0.5\n"
                                             "5000\t5000\t1000\t2\n")
    spectra = ["-d", "-s", "0"]
    # What each kind copies in, its command line, and the data sets of each run and replicates of each.
    return inputs, {
        "data": (["m.par"], ["-i", "m.par", "-n", "6"] + spectra, 0),
        "data-T": (["m.par"], ["-i", "m.par", "-n", "6", "-T"] + spectra, 0),
        "data-k1-T": (["m.par"], ["-i", "m.par", "-n", "4", "-k", "1", "-B", "16", "-T"] + spectra, 0),
        "data-b-T": (["m.par"], ["-i", "m.par", "-n", "4", "-b", "2", "-T"] + spectra, 2),
        "x-T": (["r.par"], ["-i", "r.par", "-n", "3", "-x", "-T", "-B", "4"], 0),
        "rows-T": (["two_demes_split.tpl", "split.def"],
                   ["-t", "two_demes_split.tpl", "-f", "split.def", "-n", "3", "-T"] + spectra, 0),
    }


def outputFiles(runDir):
    """Every file under runDir (relative paths) but the inputs and the child's streams."""
    found = []
    for root, _, files in os.walk(runDir):
        for name in files:
            rel = os.path.relpath(os.path.join(root, name), runDir)
            if not name.startswith(".child_"):
                found.append(rel)
    return sorted(found)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def spectrumHeld(data):
    """(observations the count line says, observations held) of a spectrum file, or None."""
    lines = data.split(b"\n")
    m = COUNT_LINE.match(lines[0])
    if not m:
        return None
    if not data.endswith(b"\n"):
        return int(m.group(1)), -1
    body = lines[1:-1]
    if lines[0].rstrip().endswith(b"all on next line)"):
        held = sum(1 for l in body if l and not l.startswith(b" ("))
    elif len(body) > 1 and body[0].startswith(b"\t"):
        label = body[1].split(b"\t")[0] + b"\t"
        held = sum(1 for l in body if l.startswith(label))
    else:
        held = len(body) - 1
    return int(m.group(1)), held


TREE = re.compile(r"^\ttree \w+?_tree_(\d+)_\d+_pos_\d+ = ", re.M)


def treeStarts(text):
    """Per block (run) of a tree file: where it begins, where each data set's first tree begins, and
    where its "end;" line begins."""
    blocks = []
    for m in re.finditer(r"begin trees;.*\n", text):
        blocks.append({"begin": m.start(), "sets": {}, "end": None})
    for m in TREE.finditer(text):
        block = [b for b in blocks if b["begin"] < m.start()][-1]
        block["sets"].setdefault(int(m.group(1)), m.start())
    for m in re.finditer(r"(?m)^end;$", text):
        open_ = [b for b in blocks if b["begin"] < m.start() and b["end"] is None]
        if open_:
            open_[-1]["end"] = m.start()
    return blocks


def treeFault(text, ref, kept):
    """Why a tree file is not the reference's cut after the data sets `kept` (per run index from 1, the
    number of data sets), or None."""
    blocks = treeStarts(ref)
    runs = len(kept)
    if runs == 0 or runs > len(blocks):
        return "holds blocks of runs the batch lists do not name" if text.count("begin trees;") > 0 else None
    last = blocks[runs - 1]
    k = kept[runs - 1]
    cut = last["sets"].get(k + 1, last["end"])
    candidates = [ref[:cut] + "end;\n"]
    if k == 0:
        candidates.append(ref[:last["begin"]])  # the failed run's block was never written
    if text in candidates:
        return None
    return "not the reference's %d bytes up to data set %d of run %d, then \"end;\" (%d bytes)" % (
        cut, k + 1, runs, len(text))


def keptDataSets(runDir, ref, kindOptions):
    """Data sets kept per run (index from 1): from the batch lists, or with -x from the true-tree file."""
    if "-x" in kindOptions:
        path = [f for f in outputFiles(runDir) if f.endswith("_true_trees.trees")]
        if not path or os.path.islink(os.path.join(runDir, path[0])):
            return []
        blocks = treeStarts(read(os.path.join(runDir, path[0])).decode())
        # A data set held in part is not kept: the first whole one missing ends the run's data sets.
        refBlocks = treeStarts(ref[path[0]].decode())
        kept = []
        for b, rb in zip(blocks, refBlocks):
            n = 0
            while n + 1 in b["sets"]:
                n += 1
            kept.append(n)
        return kept
    kept = []
    r = 1
    while True:
        lists = [f for f in outputFiles(runDir) if re.search(r"_%d\.vlb$" % r, f)]
        if not lists:
            break
        # A batch list on /dev/full lists nothing.
        listPath = os.path.join(runDir, lists[0])
        kept.append(0 if os.path.islink(listPath) else len([l for l in read(listPath).decode().split("\n") if l]))
        r += 1
    return kept


def check(runDir, status, err, ref, kindOptions, replicates, blocked, counter):
    """The faults of a run, as (check, detail); notes counted in counter."""
    faults = []
    if SANITIZER.search(err):
        faults.append(("sanitizer", SANITIZER.search(err).group(0)))
    files = outputFiles(runDir)
    for root, dirs, names in os.walk(runDir):
        for name in dirs + names:
            if name.startswith("garbage") or name.endswith(".tmp") or name.endswith(".count"):
                if not os.path.islink(os.path.join(root, name)):
                    faults.append(("temporary", os.path.relpath(os.path.join(root, name), runDir)))
    if status == 0:
        # A file put in place by a rename (a template's parameter file) replaces the link.
        if blocked and os.path.islink(os.path.join(runDir, blocked)):
            faults.append(("status", "0 with %s on /dev/full" % blocked))
        for rel in sorted(set(files) | set(ref)):
            if rel.endswith(".simparam") or os.path.islink(os.path.join(runDir, rel)):
                continue
            if rel not in files or rel not in ref or read(os.path.join(runDir, rel)) != ref[rel]:
                faults.append(("whole run", rel + " differs from the reference"))
        return faults
    if status != 1:
        faults.append(("status", str(status)))
    lines = [l for l in err.split("\n") if l]
    said = [l for l in lines if l.startswith("Unable to")]
    # After a failed data set the run still records the likelihoods of the complete ones: that
    # table is a write of its own, whose failure is said after the data set's.
    after = lines[lines.index("Exiting program.") + 1:] if "Exiting program." in lines else []
    late = [l for l in said if l in after and l.startswith("Unable to write the table of likelihoods")]
    said = [l for l in said if l not in late]
    if late:
        counter[("table after the failed data set", "said")] += 1
    if len(said) != 1 or not MESSAGE.match(said[0]) or any(not MESSAGE.match(l) for l in late):
        faults.append(("message", " | ".join(said + late) or " | ".join(lines[-3:])))
    if err.count("Exiting program.") != 1:
        faults.append(("exiting", "%d times" % err.count("Exiting program.")))
    kept = keptDataSets(runDir, ref, kindOptions)
    listed = set()
    for rel in files:
        if rel.endswith(".vlb") and not os.path.islink(os.path.join(runDir, rel)):
            listed.update(l for l in read(os.path.join(runDir, rel)).decode().split("\n") if l)
    for rel in files:
        path = os.path.join(runDir, rel)
        if os.path.islink(path):
            continue
        data = read(path)
        if rel.endswith(".vlp"):
            if rel not in listed:
                faults.append(("project", rel + " not listed"))
            elif data != ref.get(rel):
                faults.append(("project", rel + " differs from the reference"))
        elif rel.endswith(".trees"):
            why = treeFault(data.decode(errors="replace"), ref[rel].decode(), kept)
            if why:
                faults.append(("trees", rel + ": " + why))
        elif rel.endswith(".lhoodObs"):
            rows = [l.rstrip("\t").split("\t") for l in data.decode(errors="replace").split("\n") if l]
            if not data.endswith(b"\n") or len({len(r) for r in rows}) > 1:
                faults.append(("table", rel + ": rows of widths %s" % sorted({len(r) for r in rows})))
        elif rel.endswith(".obs"):
            held = spectrumHeld(data)
            if held and held[0] != held[1]:
                faults.append(("spectrum", "%s: count line says %d, holds %d" % (rel, held[0], held[1])))
            elif held and "-x" not in kindOptions and held[1] != sum(kept) * (replicates + 1):
                faults.append(("spectrum", "%s: %d observations, %d data sets listed" % (rel, held[1], sum(kept))))
    for rel in listed:
        if rel not in files:
            faults.append(("project", rel + " listed, not there"))
    return faults


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lorvane")
    parser.add_argument("--rounds", type=int, default=10, help="tmpfs runs of each kind")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=3)
    parser.add_argument("--work", default="/tmp/lorvane-fuzz-writes")
    parser.add_argument("--kinds", default="")
    args = parser.parse_args()
    binary = os.path.abspath(args.lorvane)
    for leftover in (os.path.join(args.work, d) for d in (os.listdir(args.work) if os.path.isdir(args.work) else [])):
        if os.path.ismount(leftover):
            subprocess.run(["umount", leftover], check=False)
    shutil.rmtree(args.work, ignore_errors=True)
    inputs, kinds = setUpInputs(args.work, os.path.join(top, "examples"))
    if args.kinds:
        kinds = {k: v for k, v in kinds.items() if k in args.kinds.split(",")}
    rng = random.Random(args.seed)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    counter = collections.Counter()

    def run(kind, name, blocked=None, tmpfsBytes=0):
        copies, options, _ = kinds[kind]
        runDir = os.path.join(args.work, "%s-%s" % (kind, name))
        os.makedirs(runDir)
        if tmpfsBytes:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % max(8, tmpfsBytes // 1024), "tmpfs", runDir],
                           check=True)
        try:
            for copy in copies:
                shutil.copy(os.path.join(inputs, copy), runDir)
            if blocked:
                os.makedirs(os.path.dirname(os.path.join(runDir, blocked)), exist_ok=True)
                os.symlink("/dev/full", os.path.join(runDir, blocked))
            errPath = runDir + ".stderr"  # beside the directory: a full tmpfs takes no message
            with open(errPath, "w") as errFile:
                p = subprocess.run([binary] + options + ["-c", str(args.threads), "-q", "-r", "7"], cwd=runDir,
                                   stdout=subprocess.DEVNULL, stderr=errFile, env=env, timeout=600)
            with open(errPath, errors="replace") as f:
                err = f.read()
            for copy in copies:
                os.remove(os.path.join(runDir, copy))
            kept = runDir + ".kept"
            shutil.copytree(runDir, kept, symlinks=True)
        finally:
            if tmpfsBytes:
                subprocess.run(["umount", runDir], check=True)
        shutil.rmtree(runDir)
        os.rename(kept, runDir)
        return runDir, p.returncode, err

    runs = 0
    faults = collections.Counter()

    def report(kind, what, runDir, status, err, found):
        nonlocal runs
        runs += 1
        for f, _ in found:
            faults[f] += 1
        counter[(kind, "failed" if status else "whole")] += 1
        print("%-10s %-40s status %s%s" % (kind, what, status, "".join("\n  FAULT %s: %s" % f for f in found)),
              flush=True)
        if found:
            print("  kept in " + runDir + "\n  " + "\n  ".join(err.strip().splitlines()[-4:]), flush=True)
        else:
            shutil.rmtree(runDir)
            os.remove(runDir + ".stderr")

    for kind, (copies, options, replicates) in kinds.items():
        runDir, status, err = run(kind, "reference")
        if status != 0:
            print("%s: the reference run failed:\n%s" % (kind, err))
            return 1
        ref = {rel: read(os.path.join(runDir, rel)) for rel in outputFiles(runDir)}
        total = sum(len(v) for v in ref.values())
        print("%-10s reference: %d files, %d bytes" % (kind, len(ref), total), flush=True)
        for blocked in sorted(ref):
            runDir, status, err = run(kind, "full-" + blocked.replace("/", "_"), blocked=blocked)
            report(kind, blocked + " on /dev/full", runDir, status, err,
                   check(runDir, status, err, ref, options, replicates, blocked, counter))
        for r in range(args.rounds):
            size = int(rng.uniform(0.05, 1.1) * total) + 64 * 1024
            runDir, status, err = run(kind, "tmpfs-%02d" % r, tmpfsBytes=size)
            report(kind, "tmpfs of %d kB" % (size // 1024), runDir, status, err,
                   check(runDir, status, err, ref, options, replicates, None, counter))
    total = sum(faults.values())
    print("runs %d (%s), faults %d%s" % (
        runs, ", ".join("%s %s %d" % (k, w, n) for (k, w), n in sorted(counter.items())), total,
        "".join(" (%s %d)" % kv for kv in sorted(faults.items()))))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
