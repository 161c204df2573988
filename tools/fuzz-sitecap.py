#!/usr/bin/env python3
"""Runs random data models with -s N and checks their spectra against a count from the project files.

    tools/fuzz-sitecap.py path/to/lorvane [--rounds N] [--seed S] [--work DIR]

Each round draws a model (1 to 3 demes exchanging migrants, 1 to 8 sampled copies each, 1 to 4
chromosomes of DNA or SNP markers), a cap N (sometimes above the polymorphic sites), the spectra
asked (-d, -m, per deme and pair, -u or -P, -D), bootstrap replicates, -k small and, with DNA,
SNP ascertainment; runs the program and checks, for every data set:
  - every cell of every spectrum of the data set against the first N sites its project file
    holds (DNA: the sites its lines hold; SNP: the first N of every SNP), cell 0 starting from the
    sites simulated less the polymorphic (ascertained) ones;
  - the replicates' cell 0 of the layouts where only those sites fall in it, and the bounds of
    the others;
  - the site counts (sites simulated, polymorphic or ascertained sites) and the note of the
    discarded sites of the first observation;
  - no sanitizer report on the error stream (for the ASan+UBSan build).
A run that fails a check is kept under the work directory. The last line counts the runs, the
observations checked and the faults found.
"""

import argparse
import itertools
import os
import random
import re
import shutil
import subprocess
import sys

from fuzzsupport import SANITIZER


def draw_model(rng):
    demes = rng.randint(1, 3)
    sizes = [rng.randint(1, 8) for _ in range(demes)]
    sizes[0] = max(sizes[0], 2)  # a genealogy needs two copies
    chroms = rng.randint(1, 4)
    dna = rng.random() < 0.7
    if dna:
        markers = rng.randint(200, 3000)
        block = "DNA %d 0 %g 0.33" % (markers, rng.choice([1e-6, 4e-6, 1e-5, 3e-5]))
    else:
        markers = rng.randint(5, 60)
        block = "SNP %d 0 0 0" % markers
    par = ["// demes", str(demes), "// sizes"] + ["10000"] * demes + ["// samples"] + [str(n) for n in sizes]
    par += ["// growth"] + ["0"] * demes
    if demes > 1:
        par += ["// matrices", "1", "// matrix"]
        par += [" ".join("0" if i == j else "0.001" for j in range(demes)) for i in range(demes)]
    else:
        par += ["// matrices", "0"]
    par += ["// events", "0", "// chromosomes", "%d 0" % chroms, "// blocks", "1", "// block lines", block]
    return {"par": "\n".join(par) + "\n", "sizes": sizes, "sites": chroms * markers, "dna": dna}


def draw_options(rng, model):
    opts = {"cap": rng.choice([1, 2, 5, 17, 60, 400]), "sims": rng.randint(1, 2), "boot": rng.choice([0, 0, 1, 2])}
    kinds = rng.choice([["-d"], ["-m"], ["-d", "-m"]])
    layout = rng.choice(["", "", "-u", "-P"])
    opts["derived"] = "-d" in kinds
    opts["minor"] = "-m" in kinds
    opts["layout"] = layout
    opts["dadi"] = rng.random() < 0.3
    opts["keep"] = rng.random() < 0.3
    opts["asc"] = model["dna"] and rng.random() < 0.3
    opts["panel"] = rng.randint(2, max(2, model["sizes"][0])) if opts["asc"] else 0
    if opts["asc"] and model["sizes"][0] < 2:
        opts["asc"] = False
    args = ["-n", str(opts["sims"]), "-s", str(opts["cap"]), "-b", str(opts["boot"]), "-q"] + kinds
    if layout:
        args.append(layout)
    if opts["dadi"]:
        args.append("-D")
    if opts["keep"]:
        args += ["-k", "3"]
    if opts["asc"]:
        args += ["-a", "0", "-A", str(opts["panel"])]
    opts["args"] = args
    return opts


DATA_LINE = re.compile(r"^(\d+)_\d+\t1\t(.*)$")


def read_project(text):
    polymorphic = ascertained = None
    demes = []
    last = None
    for line in text.splitlines():
        if line.startswith("#Total number of polymorphic sites: "):
            polymorphic = int(line.split(": ")[1])
        if line.startswith("#Number of polym. sites meeting ascertainment criterion: "):
            ascertained = int(line.split(": ")[1])
        m = DATA_LINE.match(line)
        if not m:
            continue
        if m.group(1) != last:
            demes.append([])
            last = m.group(1)
        demes[-1].append("".join(ch for ch in m.group(2) if ch.isdigit()))
    return polymorphic, ascertained, demes


def site_states(demes, cap):
    held = len(demes[0][0])
    if cap and cap < held:
        held = cap
    sites = []
    for k in range(held):
        sites.append([[sum(1 for copy in deme if copy[k] == str(a)) for a in range(4)] for deme in demes])
    return sites


class Kind:
    def __init__(self, site):
        self.total = [sum(d[a] for d in site) for a in range(4)]
        n = sum(self.total)
        present = [a for a in range(4) if self.total[a]]
        self.alleles = len(present)
        self.minor = min(present, key=lambda a: (self.total[a], a)) if present else -1
        self.half = self.alleles == 2 and 2 * self.total[self.minor] == n
        self.multi = self.alleles >= 3
        self.derived = not self.multi and self.total[0] > 0 and self.alleles > 1


def one_deme(sites, copies, minor, cell0):
    """copies: per site, the counts of states 0..3 among the copies of the spectrum."""
    n = sum(copies[0]) if copies else 0
    cells = [0.0] * (n + 1)
    cells[0] = float(cell0)
    for site, c in zip(sites, copies):
        kind = Kind(site)
        if not minor:
            if kind.derived:
                cells[n - c[0]] += 1
            continue
        if kind.multi:
            continue
        m = c[kind.minor]
        if kind.alleles == 1:
            cells[0] += 1
        elif kind.half:
            cells[m] += 0.5
            cells[n - m] += 0.5
        else:
            cells[m] += 1
    return cells


def pair(sites, i, j, minor, cell0):
    ni, nj = sum(sites[0][i]), sum(sites[0][j])
    cells = [[0.0] * (nj + 1) for _ in range(ni + 1)]
    cells[0][0] = float(cell0)
    for s in sites:
        kind = Kind(s)
        if not minor:
            if kind.derived:
                cells[ni - s[i][0]][nj - s[j][0]] += 1
            continue
        if kind.multi:
            continue
        if kind.alleles == 1:
            cells[0][0] += 1
        elif kind.half:
            cells[s[i][0]][s[j][0]] += 0.5
            cells[ni - s[i][0]][nj - s[j][0]] += 0.5
        else:
            cells[s[i][kind.minor]][s[j][kind.minor]] += 1
    return [x for row in cells for x in row]


def multi(sites, minor, cell0):
    sizes = [sum(d) for d in sites[0]]
    strides = []
    size = 1
    for n in reversed(sizes):
        strides.insert(0, size)
        size *= n + 1
    cells = [0.0] * size
    cells[0] = float(cell0)
    index = lambda counts: sum(c * s for c, s in zip(counts, strides))
    for s in sites:
        kind = Kind(s)
        if not minor:
            if kind.derived:
                cells[index([sizes[d] - s[d][0] for d in range(len(sizes))])] += 1
            continue
        if kind.multi or kind.alleles == 1:
            continue
        counts = [s[d][kind.minor] for d in range(len(sizes))]
        if kind.half:
            cells[index(counts)] += 0.5
            cells[index([sizes[d] - counts[d] for d in range(len(sizes))])] += 0.5
        else:
            cells[index(counts)] += 1
    return cells


def discarded(sites, minor):
    return sum(1 for s in sites if Kind(s).multi or (not minor and Kind(s).total[0] == 0))


def numbers(line, labelled):
    tokens = line.split()
    if labelled:
        tokens = tokens[1:]
    return [float("nan") if t == "nan" else float(t) for t in tokens]


def observation(text, obs, rows, header, labelled):
    lines = text.splitlines()
    at = header + obs * rows
    if at + rows > len(lines):
        return None
    cells = []
    for line in lines[at:at + rows]:
        cells += numbers(line, labelled)
    return cells


def note(text):
    lines = text.splitlines()
    m = re.search(r"\((\d+) sites with multiple mutations", lines[1] if len(lines) > 1 else "")
    return int(m.group(1)) if m else 0


REACHED = {"capped data sets": 0, "notes": 0, "ascertained": 0}


def check_run(work, model, opts):
    """Faults found, as texts; and the number of observations checked."""
    faults = []
    checked = 0
    read = lambda name: open(os.path.join(work, "m", name)).read() if os.path.exists(os.path.join(work, "m", name)) else None
    sfx = "-asc%d" % opts["panel"] if opts["asc"] else ""
    sizes = model["sizes"]
    per_obs = opts["boot"] + 1
    for s in range(opts["sims"]):
        project = read(f"m_1_{s + 1}.vlp")
        if project is None:
            faults.append(f"data set {s + 1}: no project file")
            continue
        polymorphic, ascertained, demes = read_project(project)
        candidates = ascertained if opts["asc"] else polymorphic
        if candidates is None or len(demes) != len(sizes):
            faults.append(f"data set {s + 1}: project file unreadable")
            continue
        cell0 = model["sites"] - candidates
        if not demes[0] or not demes[0][0]:
            sites = []
        else:
            sites = site_states(demes, opts["cap"])
        expected_used = min(opts["cap"], candidates)
        REACHED["capped data sets"] += candidates > opts["cap"]
        REACHED["ascertained"] += opts["asc"]
        if len(sites) != expected_used:
            faults.append(f"data set {s + 1}: project file holds {len(sites)} sites, not {expected_used}")
            continue
        for minor in (False, True):
            if (minor and not opts["minor"]) or (not minor and not opts["derived"]):
                continue
            kind = "MAF" if minor else "DAF"
            files = []  # (name, reference of the data set, rows, header, labelled, cell 0 of replicates exact)
            if opts["layout"] == "-u":
                tag = "MSFS" if minor else "DSFS"
                ref = multi(sites, minor, cell0) if sites else None
                files.append((f"m_{tag}{sfx}.obs", ref, 1, 2, False, True))
                if opts["dadi"]:
                    files.append((f"m_{tag}_dadi{sfx}.obsSFS", ref, 1, 0, False, True))
            elif opts["layout"] == "-P":
                copies = [[sum(d[a] for d in site) for a in range(4)] for site in sites]
                ref = one_deme(sites, copies, minor, cell0) if sites else None
                files.append((f"m_pooled_{kind}pop0{sfx}.obs", ref, 1, 2, False, not minor))
            else:
                for d in range(len(sizes)):
                    copies = [site[d] for site in sites]
                    ref = one_deme(sites, copies, minor, cell0) if sites else None
                    files.append((f"m_{kind}pop{d}{sfx}.obs", ref, 1, 2, False, False))
                for i, j in itertools.combinations(range(len(sizes)), 2):
                    i, j = j, i
                    ref = pair(sites, i, j, minor, cell0) if sites else None
                    files.append((f"m_joint{kind}pop{i}_{j}{sfx}.obs", ref, sizes[i] + 1, 2, True, False))
            for name, ref, rows, header, labelled, exact in files:
                text = read(name)
                if text is None:
                    faults.append(f"{name}: missing")
                    continue
                for b in range(per_obs):
                    got = observation(text, s * per_obs + b, rows, header, labelled)
                    checked += 1
                    where = f"{name} data set {s + 1} replicate {b}"
                    if got is None:
                        faults.append(f"{where}: missing observation")
                        continue
                    if b == 0 and ref is not None and got != ref:
                        faults.append(f"{where}: {got[:8]} != reference {ref[:8]}")
                    if b > 0 and ((exact and got[0] != cell0) or got[0] < cell0 or
                                  sum(got) > cell0 + expected_used + 1e-9):
                        faults.append(f"{where}: cell 0 {got[0]}, sum {sum(got)}, sites without mutation {cell0}")
                if s == 0 and header == 2 and not name.startswith("m_pooled") and "SFS" not in name:
                    REACHED["notes"] += note(text) > 0
                    if note(text) != discarded(sites, minor):
                        faults.append(f"{name}: note {note(text)} != {discarded(sites, minor)} discarded")
        if not opts["layout"]:
            counts = read(f"m_numPolymSites{sfx}.obs")
            lines = counts.splitlines() if counts else []
            at = 2 * s * per_obs + 1
            if len(lines) <= at:
                faults.append("site counts: missing observation")
            else:
                values = numbers(lines[at], False)
                if values[:2] != [float(model["sites"]), float(candidates)]:
                    faults.append(f"site counts of data set {s + 1}: {values[:2]} != {model['sites']}, {candidates}")
    return faults, checked


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lorvane")
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--work", default="/tmp/fuzz-sitecap")
    a = ap.parse_args()
    exe = os.path.realpath(a.lorvane)
    rng = random.Random(a.seed)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    runs = observations = failed = 0
    for r in range(a.rounds):
        model = draw_model(rng)
        opts = draw_options(rng, model)
        work = os.path.join(a.work, "run%04d" % r)
        os.makedirs(work)
        with open(os.path.join(work, "m.par"), "w") as f:
            f.write(model["par"])
        args = [exe, "-i", "m.par", "-r", str(rng.randint(1, 10 ** 6))] + opts["args"]
        p = subprocess.run(args, cwd=work, capture_output=True, text=True)
        runs += 1
        faults = []
        if p.returncode != 0:
            faults.append(f"status {p.returncode}: {p.stderr[-300:]}")
        elif SANITIZER.search(p.stderr):
            faults.append("sanitizer report: " + p.stderr[-300:])
        else:
            faults, checked = check_run(work, model, opts)
            observations += checked
        if faults:
            failed += 1
            with open(os.path.join(work, "faults.txt"), "w") as f:
                f.write(" ".join(args) + "\n" + "\n".join(faults) + "\n")
            print(f"run {r}: {' '.join(args[1:])}\n  " + "\n  ".join(faults[:5]), file=sys.stderr)
        else:
            shutil.rmtree(work)
    reached = ", ".join(f"{v} {k}" for k, v in REACHED.items())
    print(f"{runs} runs ({reached}), {observations} observations checked, {failed} runs with faults")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
