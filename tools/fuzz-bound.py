#!/usr/bin/env python3
"""Random models against the recombination bound of the parameter-file reader.

    tools/fuzz-bound.py --lorvane build/release/run/lorvane --free FREE --count 300 --seed 1 [--jobs 2]

Each model has 2 to 4 demes (some sampled, some samples ancient), 1 to 3 migration matrices, 0 to 4
historical events at random times (merges, partial moves, size and matrix changes, migration
switched off) and one recombining chromosome. The bound's expected genealogy length L is read from
the refusal of a probe copy whose chromosome recombines far too much (the message names L); the
model's recombination rate is then drawn so that its expected number of recombination events,
E = (its rates summed) x L, lies anywhere from 1e3 to 1e11, across the bound's limit.

Each model is read by --lorvane (accepted or refused on reading) and run, once, by FREE: a build of
the same program that reads models without the bound (for instance the tree with the bound's check
made to accept every block), under a time and memory limit. A model accepted whose E is small
(below --small) must run to completion; a refused one should fail or exceed the limits. Models
whose lineages can never all meet (L infinite) are left to the simulation, which must report a
genealogy that does not end; an accepted model whose first tree the simulation reports without a
common ancestor (lineages that may never meet, growth that outpaces coalescence) is counted apart. The chromosome has no mutations: the check is
about recombination. Prints the counts and every disagreement; the models of the
disagreements are kept in --keep.
"""

import argparse
import math
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor


def log_uniform(rng, lo, hi):
    return math.exp(rng.uniform(math.log(lo), math.log(hi)))


def number(v):
    return f"{v:.6g}"


def random_model(rng):
    """A model as a dict of its sections (the block line is filled in later)."""
    demes = rng.randint(2, 4)
    sizes = [int(log_uniform(rng, 100, 1e5)) for _ in range(demes)]
    samples = []
    for d in range(demes):
        n = rng.choice([0, 1, 2, 3, 5])
        age = int(log_uniform(rng, 10, 1e6)) if n and rng.random() < 0.15 else 0
        samples.append((n, age))
    if sum(1 for n, _ in samples if n) < 2:  # at least two sampled demes
        for d in rng.sample(range(demes), 2):
            samples[d] = (rng.choice([1, 2, 3, 5]), samples[d][1])
    growth = [0.0] * demes
    for d in range(demes):
        if rng.random() < 0.1:
            growth[d] = rng.choice([-1, 1]) * log_uniform(rng, 1e-5, 1e-3)
    matrices = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.random()
        rows = []
        for i in range(demes):
            row = []
            for j in range(demes):
                if i == j or kind < 0.2 or rng.random() < 0.4:
                    row.append(0.0)
                else:
                    row.append(log_uniform(rng, 1e-10, 1e-2))
            rows.append(row)
        matrices.append(rows)
    events = []
    for _ in range(rng.randint(0, 4)):
        time = int(log_uniform(rng, 10, 1e9))
        source, sink = rng.randrange(demes), rng.randrange(demes)
        kind = rng.random()
        migrants = 1.0 if kind < 0.4 else rng.uniform(0.05, 0.9) if kind < 0.7 else 0.0
        size = 1.0 if rng.random() < 0.7 else log_uniform(rng, 0.1, 10)
        grow = "keep" if rng.random() < 0.8 else "0"
        matrix = "keep" if rng.random() < 0.4 else str(rng.randrange(len(matrices)))
        if rng.random() < 0.05:
            matrix = "nomig"
        events.append(f"{time} {source} {sink} {number(migrants)} {number(size)} {grow} {matrix}")
    markers = rng.choice([rng.randint(2, 10), rng.randint(2, 200)])
    return {"demes": demes, "sizes": sizes, "samples": samples, "growth": growth, "matrices": matrices,
            "events": events, "markers": markers}


def never_joined(m):
    """True when nothing can join the sampled demes: no migration rate of a matrix in force at some
    time, nor an event moving lineages, links them. The bound then leaves the model to the
    simulation and its length says nothing of the wait."""
    demes = m["demes"]
    parsed = sorted((int(e.split()[0]), e.split()) for e in m["events"])
    used, matrix, migration = {0}, 0, True
    for _, fields in parsed:
        if not migration:
            break
        token = fields[6]
        if "nomig" in token:
            migration = False
        elif "keep" not in token:
            matrix = int(token)
            used.add(matrix)
    group = list(range(demes))

    def first(d):
        while group[d] != d:
            d = group[d]
        return d

    def join(a, b):
        group[first(a)] = first(b)

    for k in used:
        rows = m["matrices"][k]
        for i in range(demes):
            for j in range(demes):
                if i != j and rows[i][j] > 0:
                    join(i, j)
    for _, fields in parsed:
        if float(fields[3]) > 0 and fields[1] != fields[2]:
            join(int(fields[1]), int(fields[2]))
    return len({first(d) for d, (n, _) in enumerate(m["samples"]) if n}) > 1


def model_text(m, block):
    lines = ["// random model", str(m["demes"]), "// sizes"] + [str(v) for v in m["sizes"]]
    lines += ["// samples"] + [f"{n} {age}" if age else str(n) for n, age in m["samples"]]
    lines += ["// growth"] + [number(g) for g in m["growth"]]
    lines += ["// matrices", str(len(m["matrices"]))]
    for k, rows in enumerate(m["matrices"]):
        lines.append(f"// matrix {k}")
        lines += [" ".join(number(v) for v in row) for row in rows]
    lines += ["// events", str(len(m["events"]))] + m["events"]
    lines += ["// chromosomes", "1 0", "// blocks", "1", "// block", block]
    return "\n".join(lines) + "\n"


def run(binary, text, args, timeout, memory_mb):
    """Runs binary on the model in a fresh directory: (status, error text, seconds); status 'timeout' or an int."""
    work = tempfile.mkdtemp(prefix="fuzz-bound-")
    try:
        with open(os.path.join(work, "m.par"), "w") as f:
            f.write(text)

        def limits():
            os.setsid()
            if memory_mb:
                bytes_ = memory_mb * 1024 * 1024
                resource.setrlimit(resource.RLIMIT_AS, (bytes_, bytes_))

        start = time.monotonic()
        p = subprocess.Popen([binary, "-i", "m.par"] + args, cwd=work, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=limits)
        try:
            _, err = p.communicate(timeout=timeout)
            return p.returncode, err.decode(errors="replace"), time.monotonic() - start
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "timeout", "", timeout
    finally:
        shutil.rmtree(work, ignore_errors=True)


BOUND = re.compile(r"would hold about \S+ recombination events .*? times (\S+) generations, the expected length")


def bound_length(lorvane, m):
    """The bound's expected genealogy length of the model (inf when it leaves the model to the simulation)."""
    status, err, _ = run(lorvane, model_text(m, "STANDARD 1000000000 0.5 0"), ["-n", "1", "-q", "-r", "1"], 10, 0)
    found = BOUND.search(err)
    if found:
        return float(found.group(1))
    if status == "timeout" or status == 0 or "would hold" not in err:
        return math.inf
    raise RuntimeError("probe not understood: " + err)


def outcome(status, err):
    if status == 0:
        return "finished"
    if status == "timeout":
        return "time limit"
    if isinstance(status, int) and status < 0:
        return "killed (memory)"
    if "more than can be counted" in err:
        return "count limit"
    if "memory" in err.lower():
        return "memory"
    if "MRCA not found" in err or "no MRCA found" in err:
        return "no common ancestor"
    if "converge" in err:
        return "replay failed"
    return "failed: " + err.strip().splitlines()[-1][:80] if err.strip() else "failed"


def one(args, index, seed):
    rng = random.Random(seed)
    m = random_model(rng)
    length = bound_length(args.lorvane, m)
    target = log_uniform(rng, 1e3, 1e11)
    links = m["markers"] - 1
    if never_joined(m):
        length = math.inf
    if math.isfinite(length) and length > 0:
        rate = min(0.5, target / (length * links))
    else:
        rate = log_uniform(rng, 1e-6, 0.5)
    block = f"STANDARD {m['markers']} {number(rate)} 0"
    text = model_text(m, block)
    rate = float(number(rate))
    expected = rate * links * length if math.isfinite(length) else math.inf
    status, err, _ = run(args.lorvane, text, ["-n", "1", "-q", "-r", "1"], 10, 0)
    refused = "would hold about" in err
    free_status, free_err, seconds = run(args.free, text, ["-n", "1", "-q", "-r", str(seed % 1000000 + 1)],
                                         args.timeout, args.memory_mb)
    result = outcome(free_status, free_err)
    # A replayed tree that stops at once with lineages left met the same end as a first tree
    # without common ancestor (lineages kept apart for good, growth outpacing coalescence).
    if result == "replay failed" and seconds < 2.0:
        result = "no common ancestor"
    if not math.isfinite(length):
        reported = result in ("no common ancestor", "finished")
        verdict = "left to the simulation: " + ("reported" if reported else "not reported within the limits")
    elif result == "no common ancestor" and not refused:
        # Lineages that never meet, or growth that outpaces coalescence where they end up: the
        # simulation reports it on the first tree, whatever the recombination.
        verdict = "accepted, genealogy without end reported by the simulation"
    elif refused:
        verdict = "refused: " + ("disagree" if result == "finished" else "agree")
    elif expected <= args.small:
        verdict = "accepted, small: " + ("agree" if result == "finished" else "disagree")
    else:
        verdict = "accepted, large: " + ("finished" if result == "finished" else "beyond the fuzz limits")
    return index, seed, text, refused, length, expected, f"{result} ({seconds:.1f} s)", verdict


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lorvane", required=True, help="the build whose reading is checked")
    parser.add_argument("--free", required=True, help="a build that reads models without the bound")
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds a run of FREE may take")
    parser.add_argument("--memory-mb", type=int, default=4000, help="address space a run of FREE may take")
    parser.add_argument("--small", type=float, default=1e7,
                        help="expected events below which an accepted model must run to completion")
    parser.add_argument("--keep", default="fuzz-bound-disagreements", help="directory for disagreeing models")
    args = parser.parse_args()
    args.lorvane = os.path.realpath(args.lorvane)
    args.free = os.path.realpath(args.free)

    tally = {}
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(one, args, k, args.seed * 1000003 + k) for k in range(args.count)]
        for future in futures:
            index, seed, text, refused, length, expected, result, verdict = future.result()
            tally[verdict] = tally.get(verdict, 0) + 1
            print(f"{index:4d} seed {seed} {'refused ' if refused else 'accepted'} L={length:.4g} E={expected:.3g}"
                  f" -> {result} [{verdict}]", flush=True)
            if verdict.endswith("disagree"):
                os.makedirs(args.keep, exist_ok=True)
                with open(os.path.join(args.keep, f"model_{index}.par"), "w") as f:
                    f.write(text)
    print("\ncounts:")
    for verdict in sorted(tally):
        print(f"  {tally[verdict]:5d}  {verdict}")
    return 1 if any(v.endswith("disagree") for v in tally) else 0


if __name__ == "__main__":
    sys.exit(main())
