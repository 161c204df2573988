#!/usr/bin/env python3
"""Stops every kind of run with two or three signals at random moments and checks what each leaves.

    tools/fuzz-stops.py path/to/lorvane [--rounds N] [--seed S] [--work DIR] [--kinds a,b,...]
                        [--signals 2|3|mixed] [--threads T]

Meant for the ASan+UBSan build (build/asan/run/lorvane). Each round runs every kind of run on
-c 8, or --threads (data runs with and without a small -k, with -T, -b and -j; a merge of thousands of
temporary files whose run directory "garbage0" is a link to a directory of the user's; 273
spectrum files of 16 demes; a directory per replicate (-j -b 2); expected spectra (FREQ); template
rows of a definition file, as data and as expected spectra; drawn rows (-E); an estimation (-M)),
sends SIGINT or SIGTERM at a random moment of the run and one or two more signals from 0 ms to
seconds after the one before, then checks:
  - the exit status is 128 + one of the signals (0 when the run ended before the first; killed by
    the first signal when it came while the program had no handler: while loading or exiting);
  - no sanitizer report on the error stream;
  - no temporary file or directory is left (once the remover a hard stop may name has ended);
  - no file holds a NUL byte;
  - every spectrum file with a count line holds as many whole observations as it says;
  - every tree file ends its blocks ("end;" after each "begin trees;");
  - every project file is listed in a batch list and ends with its structure section;
  - every table (.lhoodObs, .lhoods, .params, .brent_lhoods, .bestlhoods, expected spectra) has
    whole rows (reported apart: "rows");
  - the user's directory behind a link keeps its files ("user"), and the link is gone;
  - every directory of spectra (-j) holds as many files as the first, and the directories are
    those of whole data sets ("directories");
  - at most one remover is left at work, and the one named when a stop names one ("removers").
A run whose files fail a check is kept under the work directory. The last lines count the runs and
signals per kind, and the faults found, by check.
"""

import argparse
import collections
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

from fuzzsupport import COUNT_LINE, SANITIZER, oneDemeModel, write


ONE_DEME_DATA = oneDemeModel(10000, 20, 16, 'DNA 20000 1e-8 1e-7 0.33')

FREQ_TPL = oneDemeModel('NPOP', 20, 1, 'FREQ 1 0 2e-8 OUTEXP')

MERGE = oneDemeModel(10000, 300, 20, 'DNA 300 0 2e-7 0.33')


def demesModel(n, sample, chromosomes):
    """n demes of `sample` sampled copies merged into deme 0 from generation 500, SNP chromosomes."""
    par = "// demes\n%d\n// sizes\n%s// samples\n%s// growth\n%s" % (n, "1000\n" * n, ("%d\n" % sample) * n, "0\n" * n)
    par += "// matrices\n0\n// events\n%d\n" % (n - 1)
    par += "".join("%d %d 0 1 1 0 0\n" % (500 + d, d) for d in range(1, n))
    return par + "// chromosomes\n%d 0\n// blocks\n1\n// block\nSNP 1 0 1e-3 0\n" % chromosomes


USER_FILES = ("keep1.txt", "keep2.txt", "keep3.txt")

ESTIMATION = """// Priors
[PARAMETERS]
1  NPOP  logunif  100  100000  output
"""



def setUpInputs(work, examples):
    """The models and options of every kind of run, written into work/inputs."""
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs, exist_ok=True)
    write(os.path.join(inputs, "data.par"), ONE_DEME_DATA)
    write(os.path.join(inputs, "merge.par"), MERGE)
    write(os.path.join(inputs, "sixteen.par"), demesModel(16, 2, 1))
    write(os.path.join(inputs, "three.par"), demesModel(3, 4, 60))
    for name in ("two_demes_split.tpl", "two_demes_split.est", "two_demes_split_freq.par"):
        shutil.copy(os.path.join(examples, name), inputs)
    rows = "NPOP1\tNPOP2\tTDIV\tRESIZE\n"
    rng = random.Random(5)
    for _ in range(30):
        rows += "%d\t%d\t%d\t%g\n" % (rng.randint(1000, 20000), rng.randint(1000, 20000), rng.randint(100, 5000),
                                      rng.choice([0.5, 1, 2]))
    write(os.path.join(inputs, "split.def"), rows)
    write(os.path.join(inputs, "deme.tpl"), FREQ_TPL)
    write(os.path.join(inputs, "deme.est"), ESTIMATION)
    write(os.path.join(inputs, "npop.def"), "NPOP\n" + "".join("%d\n" % (5000 + 10 * k) for k in range(400)))
    # The observed spectrum of the estimation: 10^6 sites, class k holding theta / k of them.
    observed = "1 observations\n" + "".join("d0_%d\t" % k for k in range(21)) + "\n"
    observed += "1000000\t" + "\t".join(str(int(400 / k)) if k < 20 else "0" for k in range(1, 21)) + "\n"
    write(os.path.join(inputs, "deme_DAFpop0.obs"), observed)
    # What each kind copies in, and its command line.
    data = ["-i", "data.par", "-n", "60", "-d", "-s", "0"]
    return inputs, {
        "data": (["data.par"], data),
        "data-k": (["data.par"], ["-i", "data.par", "-n", "12", "-d", "-s", "0", "-k", "40"]),
        "data-k1": (["data.par"], ["-i", "data.par", "-n", "12", "-d", "-s", "0", "-k", "1", "-B", "16", "-T"]),
        "data-T": (["data.par"], data + ["-T"]),
        "data-b": (["data.par"], data + ["-b", "3"]),
        "data-j": (["data.par"], ["-i", "data.par", "-n", "40", "-d", "-s", "0", "-j", "-b", "1"]),
        "merge-link": (["merge.par"], ["-i", "merge.par", "-n", "2", "-k", "1", "-B", "20"]),
        "spectra-273": (["sixteen.par"], ["-i", "sixteen.par", "-n", "3000", "-d", "-m", "-x"]),
        "j-b2": (["three.par"], ["-i", "three.par", "-n", "300", "-d", "-m", "-j", "-b", "2"]),
        "freq": (["two_demes_split_freq.par"], ["-i", "two_demes_split_freq.par", "-n", "2000000", "-d", "-m"]),
        "rows-data": (["two_demes_split.tpl", "split.def"],
                      ["-t", "two_demes_split.tpl", "-f", "split.def", "-n", "20", "-d", "-s", "0", "-T"]),
        "rows-freq": (["deme.tpl", "npop.def", "deme_DAFpop0.obs"], ["-t", "deme.tpl", "-f", "npop.def", "-d", "-n", "20000"]),
        "draws": (["two_demes_split.tpl", "two_demes_split.est"],
                  ["-t", "two_demes_split.tpl", "-e", "two_demes_split.est", "-E", "300", "-n", "1", "-d", "-s", "0"]),
        "estimation": (["deme.tpl", "deme.est", "deme_DAFpop0.obs"],
                       ["-t", "deme.tpl", "-e", "deme.est", "-M", "0.01", "-d", "-n", "20000", "-l", "1", "-L", "40"]),
    }


def waitForRemover(err):
    """A stop that could not wait may name the process that removes its temporary files."""
    m = re.search(r"; process (\d+) removes the temporary files", err)
    if not m:
        return
    stat = "/proc/%s/stat" % m.group(1)
    for _ in range(6000):
        try:
            with open(stat) as f:
                if f.read().split(")")[-1].split()[0] == "Z":
                    return
        except OSError:
            return
        time.sleep(0.01)


def spectrumFault(data):
    """Why a spectrum file with a count line does not hold what it says, or None."""
    lines = data.split(b"\n")
    m = COUNT_LINE.match(lines[0])
    if not m:
        return None
    count = int(m.group(1))
    if not data.endswith(b"\n"):
        return "ends inside a line"
    body = lines[1:-1]
    if lines[0].rstrip().endswith(b"all on next line)"):  # site counts: a values line per observation
        held = sum(1 for l in body if l and not l.startswith(b" ("))
    elif len(body) > 1 and body[0].startswith(b"\t"):  # a joint spectrum: a label line, then a block of rows per observation
        label = body[1].split(b"\t")[0] + b"\t"
        starts = [k for k, l in enumerate(body) if l.startswith(label)]
        sizes = {b - a for a, b in zip(starts, starts[1:] + [len(body)])}
        if len(sizes) > 1:
            return "observations of unequal length %s" % sorted(sizes)
        held = len(starts)
    else:  # a label line, then a row per observation
        held = len(body) - 1
        widths = {len(l.rstrip(b"\t").split(b"\t")) for l in body[1:]}  # the label line may end with a note
        if len(widths) > 1:
            return "rows of unequal width %s" % sorted(widths)
    return None if held == count else "count line says %d, holds %d" % (count, held)


def treeFault(data):
    text = data.decode(errors="replace")
    begins = text.count("begin trees;")
    ends = len(re.findall(r"(?m)^end;$", text))
    if begins != ends or (begins and not text.rstrip().endswith("end;")):
        return "%d blocks begun, %d ended" % (begins, ends)
    return None


def rowsFault(data):
    rows = [l for l in data.decode(errors="replace").split("\n") if l.strip()]
    if len(rows) < 2:
        return None
    width = len(rows[0].rstrip("\t").split("\t"))
    bad = [k for k, r in enumerate(rows) if len(r.rstrip("\t").split("\t")) != width]
    return "rows %s of %d have other widths than the header's %d" % (bad[:5], len(rows), width) if bad else None


def removersIn(runDir, program):
    """The processes but `program` whose current directory is runDir: the removers a run left."""
    pids = set()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == program:
            continue
        try:
            if os.readlink("/proc/%s/cwd" % name) == runDir:
                pids.add(int(name))
        except OSError:
            pass
    return pids


def directoriesFault(runDir):
    """Why the directories of spectra (-j) are not those of whole data sets, or None."""
    out = os.path.join(runDir, "three")
    if not os.path.isdir(out):
        return None
    counts = {}
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if os.path.isdir(path) and name.startswith("three_") and name[6:].isdigit():
            counts[int(name[6:])] = len(os.listdir(path))
    if not counts:
        return None
    if sorted(counts) != list(range(1, len(counts) + 1)) or len(counts) % 3:
        return "directories %s are not those of whole data sets" % sorted(counts)[-6:]
    sizes = set(counts.values())
    return None if len(sizes) == 1 else "directories of %s files" % sorted(sizes)


def check(runDir, status, err, signals, endedBefore, program=0, kind=""):
    """The faults of one run, as (check, detail)."""
    faults = []
    if kind == "merge-link":
        user = os.path.join(runDir, "scratch")
        left = sorted(os.listdir(user)) if os.path.isdir(user) else []
        if left != list(USER_FILES):
            faults.append(("user", "the user's directory holds %s" % left[:6]))
        if os.path.lexists(os.path.join(runDir, "merge", "garbage0")):
            faults.append(("user", "the link merge/garbage0 is left"))
    why = directoriesFault(runDir)
    if why:
        faults.append(("directories", why))
    expected = {0} if endedBefore else {128 + s for s in signals}
    # A signal that comes while the program has no handler (while it loads, or once a run that was
    # not stopped is over and the program exits) ends it by the signal's default action: not a
    # fault of the program, whose files are checked all the same.
    unhandled = signals and status == -signals[0] and "stopping:" not in err
    if status not in expected and not unhandled:
        faults.append(("status", "%s, expected %s" % (status, sorted(expected))))
    if SANITIZER.search(err):
        faults.append(("sanitizer", SANITIZER.search(err).group(0)))
    listed = set()
    projects = []
    for root, dirs, files in os.walk(runDir):
        for name in dirs + files:
            if name.startswith("garbage") or name.endswith(".tmp") or name.endswith(".count"):
                faults.append(("temporary", os.path.relpath(os.path.join(root, name), runDir)))
        dirs[:] = [d for d in dirs if d != "scratch"]  # the user's, checked above
        for name in files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, runDir)
            if name.startswith(".child_"):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if b"\0" in data:
                faults.append(("nul", rel))
            if name.endswith(".obs"):
                why = spectrumFault(data)
                if why:
                    faults.append(("spectrum", rel + ": " + why))
            elif name.endswith(".trees"):
                why = treeFault(data)
                if why:
                    faults.append(("trees", rel + ": " + why))
            elif name.endswith(".vlb"):
                listed.update(l for l in data.decode(errors="replace").split("\n") if l)
            elif name.endswith(".vlp"):
                projects.append((rel, data))
            elif re.search(r"\.(lhoodObs|lhoods|params|brent_lhoods|bestlhoods)$|_(D|M)AF.*\.txt$", name):
                why = rowsFault(data)
                if why:
                    faults.append(("rows", rel + ": " + why))
    for rel, data in projects:
        if rel not in listed:
            faults.append(("project", rel + " not listed"))
        elif not data.endswith(b"\t}\n"):
            faults.append(("project", rel + " listed but incomplete"))
    return faults


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lorvane")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default="/tmp/lorvane-fuzz-stops")
    parser.add_argument("--kinds", default="")
    parser.add_argument("--signals", default="mixed", choices=["2", "3", "mixed"])
    parser.add_argument("--threads", type=int, default=8, help="-c of every run")
    args = parser.parse_args()
    binary = os.path.abspath(args.lorvane)
    shutil.rmtree(args.work, ignore_errors=True)
    inputs, kinds = setUpInputs(args.work, os.path.join(top, "examples"))
    if args.kinds:
        kinds = {k: v for k, v in kinds.items() if k in args.kinds.split(",")}
    rng = random.Random(args.seed)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")

    def run(kind, number, signals):
        copies, options = kinds[kind]
        runDir = os.path.join(args.work, "%s-%03d" % (kind, number))
        os.makedirs(runDir)
        for name in copies:
            shutil.copy(os.path.join(inputs, name), runDir)
        if kind == "merge-link":
            # The run's own temporary directory is a link to a directory of the user's.
            os.makedirs(os.path.join(runDir, "scratch"))
            for name in USER_FILES:
                write(os.path.join(runDir, "scratch", name), name)
            os.makedirs(os.path.join(runDir, "merge"))
            os.symlink("../scratch", os.path.join(runDir, "merge", "garbage0"))
        with open(os.path.join(runDir, ".child_stderr"), "w") as errFile:
            start = time.monotonic()
            # SIGINT at its default even when this script runs in the background (which ignores it).
            p = subprocess.Popen([binary] + options + ["-c", str(args.threads), "-q", "-r", str(number + 1)], cwd=runDir,
                                 stdout=subprocess.DEVNULL, stderr=errFile, env=env,
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            sent = 0
            endedBefore = False
            for at, sig in signals:
                while time.monotonic() - start < at and p.poll() is None:
                    time.sleep(0.0002)
                if p.poll() is not None:
                    endedBefore = sent == 0
                    break
                p.send_signal(sig)
                sent += 1
            try:
                status = p.wait(timeout=120)
            except subprocess.TimeoutExpired:
                p.kill()
                status = "no end in 120 s"
            seconds = time.monotonic() - start
        with open(os.path.join(runDir, ".child_stderr"), errors="replace") as f:
            err = f.read()
        removers = removersIn(runDir, p.pid)
        waitForRemover(err)
        return runDir, status, err, sent, endedBefore, seconds, removers

    # The length of every kind alone, unstopped: the moments of the signals are drawn within it.
    lengths = {}
    faults = collections.Counter()
    runs = signalsSent = 0
    tries = collections.Counter()
    sentByKind = collections.Counter()
    for kind in kinds:
        runDir, status, err, _, _, seconds, _ = run(kind, 0, [])
        lengths[kind] = seconds
        found = check(runDir, status, err, [], True, kind=kind)
        runs += 1
        print("%-10s unstopped: %.1f s, status %s%s" % (kind, seconds, status, "".join("\n  FAULT %s: %s" % f for f in found)),
              flush=True)
        for what, _ in found:
            faults[what] += 1
        if not found:
            shutil.rmtree(runDir)
    for round_ in range(1, args.rounds + 1):
        for kind in kinds:
            count = rng.choice([2, 3]) if args.signals == "mixed" else int(args.signals)
            at = [rng.uniform(0.02, 0.8) * lengths[kind]]
            for _ in range(count - 1):
                at.append(at[-1] + rng.choice([rng.uniform(0, 0.002), rng.uniform(0.002, 0.2), rng.uniform(0.2, 6.0)]))
            sigs = [rng.choice([signal.SIGINT, signal.SIGTERM]) for _ in range(count)]
            runDir, status, err, sent, endedBefore, seconds, removers = run(kind, round_, list(zip(at, sigs)))
            runs += 1
            tries[kind] += 1
            signalsSent += sent
            sentByKind[kind] += sent
            if endedBefore:  # the machine runs faster now: later signals come earlier
                lengths[kind] = min(lengths[kind], seconds)
            found = check(runDir, status, err, sigs[:sent], endedBefore, kind=kind)
            named = re.findall(r"process (\d+) removes the temporary files", err)
            if len(removers) > 1 or (named and removers - {int(named[-1])}):
                found.append(("removers", "left at work %s, named %s" % (sorted(removers), named)))
            for what, _ in found:
                faults[what] += 1
            print("%-11s round %d: signals at %s s (%s), sent %d, status %s, %.2f s%s" % (
                kind, round_, " ".join("%.4f" % a for a in at), "/".join(signal.Signals(s).name for s in sigs), sent,
                status, seconds, "".join("\n  FAULT %s: %s" % f for f in found)), flush=True)
            if found:
                print("  kept in " + runDir + "\n  " + "\n  ".join(err.strip().splitlines()[-4:]), flush=True)
            else:
                shutil.rmtree(runDir)
    for kind in kinds:
        print("%-11s tries %d, signals %d" % (kind, tries[kind], sentByKind[kind]))
    total = sum(faults.values())
    print("runs %d, signals %d, faults %d%s" % (runs, signalsSent, total,
                                                 "".join(" (%s %d)" % kv for kv in sorted(faults.items()))))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
