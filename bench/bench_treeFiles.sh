#!/usr/bin/env bash
# Whole-program benchmark of the tree files (-T) of a recombining chromosome, beside scrm. The
# model: one deme of N = 20000 gene copies (lorvane's deme sizes count gene copies), 100 sampled,
# one chromosome of L = 10^7 DNA markers recombining at r = 1e-8 per generation between adjacent
# markers, no mutation: 2 N r L = 2 x 20000 x 1e-8 x 10^7 = 4000. scrm counts N0 diploid
# individuals (N0 = N / 2) and takes rho = 4 N0 r L = 2 N r L over the segment, so the same model
# is
#   scrm 100 1 -r 4000 10000000 -l 0 -T > file       (its trees, about 55 MB)
# lorvane runs it with -x -T -c 1 (no project file, one core) and writes both of its tree files,
# the true trees (branch lengths in generations, about 50 MB) and the mutation trees (about 22 MB).
# Then the same lorvane model with 8 chromosomes, on -c 1 and on -c 8 (8 batches of one
# chromosome). Every run writes into a fresh directory or file (ext4 flushes a file that was
# truncated and written again when it is closed: a run over the files of the last one would time
# the disk) once the files of the runs before are on the disk (sync: the writing back of one run's
# hundreds of megabytes would slow the next), the programs taken in turn; each figure is the median of `repetitions` runs.
# Targets: lorvane / scrm at most 0.75 on one core; 8 chromosomes at least 4 times faster on 8
# threads than on 1. With a second lorvane (a build to compare with), it runs every case in turn
# with the first and must write the same tree files. Not a test: run by hand on an idle machine
# (the load average is printed).
#
#   bench/bench_treeFiles.sh [path/to/lorvane] [repetitions] [path/to/other/lorvane]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/bench/benchTools.sh"
requireScrm
programs=("$(realpath "${1:-$here/build/release/run/lorvane}")")
reps="${2:-3}"
if [ -n "${3:-}" ]; then programs+=("$(realpath "$3")"); fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# model NAME CHROMOSOMES
model() {
  cat >"$1.par" <<EOF2
// one deme of 20000 gene copies, 100 sampled; $2 chromosomes of 10 Mb, 2 N r L = 4000, no mutation
1
// size
20000
// sample
100
// growth
0
// matrices
0
// events
0
// chromosomes
$2 0
// blocks
1
// block: data type, markers, recombination rate, mutation rate, transition rate
DNA 10000000 1e-8 0 0.33
EOF2
}
model one 1
model eight 8

# lorvane PROGRAM NAME SEED THREADS: the seconds of one run into a fresh directory NAME_p.
lorvane() {
  local dir="${2}_$1"
  rm -rf "$dir"
  mkdir "$dir"
  sync
  (cd "$dir" && secondsTo /dev/null "${programs[$1]}" -i "../$2.par" -n 1 -x -T -q -r "$3" -c "$4")
}
# The files of the last runs of every program are the same.
sameFiles() {
  for ((p = 1; p < ${#programs[@]}; ++p)); do
    for f in "$1_0/$1"/*_trees.trees; do cmp -s "$f" "$1_$p/$1/$(basename "$f")" || {
      echo "the programs wrote different files: $f" >&2
      exit 1
    }; done
  done
}
megabytes() { echo "$(cat "$@" | wc -c) / 1000000" | bc -l; }

machineLine
echo "medians of $reps runs, taken in turn; programs: ${programs[*]}"
declare -A t
for ((k = 1; k <= reps; ++k)); do
  for ((p = 0; p < ${#programs[@]}; ++p)); do
    t[one,$p]+=" $(lorvane "$p" one "$k" 1)"
    rm -f scrm.trees
    sync
    t[scrm,$p]+=" $(secondsTo scrm.trees scrm 100 1 -r 4000 10000000 -l 0 -T -seed "$k")"
    t[eight1,$p]+=" $(lorvane "$p" eight "$k" 1)"
    t[eight8,$p]+=" $(lorvane "$p" eight "$k" 8)"
  done
  sameFiles one
  sameFiles eight
done
printf '\n1 chromosome of 10 Mb, one core: lorvane -x -T (%.1f MB in 2 files) against scrm -T (%.1f MB)\n' \
  "$(megabytes one_0/one/*_trees.trees)" "$(megabytes scrm.trees)"
printf '%-10s %12s %10s %16s\n' program 'lorvane s' 'scrm s' 'ratio (<= 0.75)'
for ((p = 0; p < ${#programs[@]}; ++p)); do
  l=$(median ${t[one,$p]}) s=$(median ${t[scrm,$p]})
  printf '%-10s %12.3f %10.3f %16.2f\n' "$p" "$l" "$s" "$(echo "$l / $s" | bc -l)"
done
printf '\n8 chromosomes of 10 Mb: lorvane -x -T (%.1f MB in 2 files) on 1 and 8 threads\n' \
  "$(megabytes eight_0/eight/*_trees.trees)"
printf '%-10s %12s %10s %16s\n' program '-c 1 s' '-c 8 s' 'speed-up (>= 4)'
for ((p = 0; p < ${#programs[@]}; ++p)); do
  a=$(median ${t[eight1,$p]}) b=$(median ${t[eight8,$p]})
  printf '%-10s %12.3f %10.3f %16.2f\n' "$p" "$a" "$b" "$(echo "$a / $b" | bc -l)"
done
echo "(program 0: ${programs[0]}${programs[1]:+; program 1: ${programs[1]}})"
