#!/usr/bin/env python3
"""Reads the tree files of a simulation with a standard NEXUS reader (DendroPy).

Two runs of a template (two demes of 6 and 4 sampled gene copies, 3 data sets of 2 chromosomes
each) write their trees into the first run's files. The reader must accept both files, find one
trees block per run, 12 trees with 10 tips each in each file, tip labels "k.d" (6 of deme 1, 4 of
deme 2), and the root height of every true tree must equal, within one generation, the MRCA time
the console prints for its chromosome (truncated to whole generations). The mutation trees carry
whole numbers of mutations on their branches.

A run that fails (the same model, each file allowed 17 kB: the true-tree file cannot grow in the
second data set of the first run) leaves both files readable, each block closed, with the trees of
the data sets its batch list names and no other: the 40 trees of data set 1, named as in a whole run.

Usage: check_tree_files.py path/to/lorvane
Prints "skipped: ..." and exits 0 when DendroPy is not installed.
"""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile

try:
    import dendropy
except ImportError:
    print("skipped: the python3 module dendropy is not installed (Debian package python3-dendropy)")
    sys.exit(0)

TEMPLATE = """// Two demes that split
2
// sizes
NPOP1
NPOP2
// samples
6
4
// growth
0
0
// matrices
0
// events
1
TDIV 1 0 1 1 0 0
// chromosomes
2 0
// blocks
1
// block
DNA 500 0 2e-7 0.33
"""

DEFINITION = "NPOP1\tNPOP2\tTDIV\n1000\t2000\t500\n3000\t1000\t2000\n"


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def main():
    lorvane = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "split.tpl"), "w") as f:
            f.write(TEMPLATE)
        with open(os.path.join(work, "split.def"), "w") as f:
            f.write(DEFINITION)
        # One thread: the console lines of the chromosomes come in chromosome order.
        run = subprocess.run([lorvane, "-t", "split.tpl", "-f", "split.def", "-n", "3", "-r", "7", "-T", "-c", "1"],
                             cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            fail("lorvane ended with status %d: %s" % (run.returncode, run.stderr))
        mrca = [int(t) for t in re.findall(r"^MRCA time for non-recombining chromosome structure \d+: (\d+)$",
                                           run.stdout, re.M)]
        if len(mrca) != 12:
            fail("%d MRCA lines on the console, 12 expected" % len(mrca))

        files = {}
        for kind in ("true", "mut"):
            path = os.path.join(work, "split", "split_1_%s_trees.trees" % kind)
            with open(path) as f:
                text = f.read()
            if text.count("#NEXUS") != 1 or text.count("begin trees;") != 2 or text.count("end;") != 2:
                fail("%s: one #NEXUS line and two trees blocks expected" % path)
            if os.path.exists(os.path.join(work, "split", "split_2_%s_trees.trees" % kind)):
                fail("the second run opened tree files of its own")
            taxa = dendropy.TaxonNamespace()
            trees = dendropy.TreeList.get(path=path, schema="nexus", taxon_namespace=taxa)
            if len(trees) != 12:
                fail("%s: %d trees, 12 expected" % (path, len(trees)))
            label = "NumGen" if kind == "true" else "NumMut"
            for i, tree in enumerate(trees):
                run_index, t = divmod(i, 6)
                expected = "%s tree %d %d pos 0" % (label, t // 2 + 1, t + 1)
                if tree.label != expected:
                    fail("%s: tree %d is named %r, %r expected" % (path, i + 1, tree.label, expected))
                tips = [leaf.taxon.label for leaf in tree.leaf_node_iter()]
                if len(tips) != 10 or len(set(tips)) != 10:
                    fail("%s: tree %d has tips %s" % (path, i + 1, tips))
                demes = sorted(tip.split(".")[1] for tip in tips)
                if demes != ["1"] * 6 + ["2"] * 4:
                    fail("%s: tree %d has tips of demes %s" % (path, i + 1, demes))
            files[kind] = trees

        for i, tree in enumerate(files["true"]):
            tree.calc_node_ages(is_force_max_age=True)
            height = tree.seed_node.age
            if abs(height - mrca[i]) > 1.0:
                fail("true tree %d: root height %.5f, console MRCA time %d" % (i + 1, height, mrca[i]))
        for i, tree in enumerate(files["mut"]):
            for edge in tree.preorder_edge_iter():
                if edge.length is not None and edge.length != int(edge.length):
                    fail("mutation tree %d: branch length %r is not a whole number" % (i + 1, edge.length))
        check_failed_run(lorvane)
        print("12 true trees and 12 mutation trees in two trees blocks; root heights match the MRCA times; "
              "a failed run leaves the trees of its listed data sets")


def limit_file_size():
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_FSIZE, (17000, 17000))


def check_failed_run(lorvane):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "split.tpl"), "w") as f:
            # 40 chromosomes a data set: about 11 kB of true trees each.
            f.write(TEMPLATE.replace("// chromosomes\n2 0", "// chromosomes\n40 0"))
        with open(os.path.join(work, "split.def"), "w") as f:
            f.write(DEFINITION)
        run = subprocess.run([lorvane, "-t", "split.tpl", "-f", "split.def", "-n", "3", "-r", "7", "-T", "-q"],
                             cwd=work, capture_output=True, text=True, preexec_fn=limit_file_size)
        if run.returncode != 1 or "File too large" not in run.stderr:
            fail("the limited run ended with status %d: %s" % (run.returncode, run.stderr))
        with open(os.path.join(work, "split", "split_1.vlb")) as f:
            listed = [int(re.search(r"_(\d+)\.vlp$", line).group(1)) for line in f.read().split()]
        if listed != [1]:
            fail("the limited run lists the data sets %s, data set 1 expected" % listed)
        for kind in ("true", "mut"):
            path = os.path.join(work, "split", "split_1_%s_trees.trees" % kind)
            with open(path) as f:
                text = f.read()
            if not text.endswith("end;\n") or text.count("begin trees;") != text.count("end;"):
                fail("%s: a trees block is not closed" % path)
            trees = dendropy.TreeList.get(path=path, schema="nexus")
            label = "NumGen" if kind == "true" else "NumMut"
            expected = ["%s tree 1 %d pos 0" % (label, t) for t in range(1, 41)]
            if [tree.label for tree in trees] != expected:
                fail("%s: trees %s, those of data set 1 expected" % (path, [tree.label for tree in trees]))


if __name__ == "__main__":
    main()
