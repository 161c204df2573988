#!/usr/bin/env bash
# Whole-program benchmark of runs made from a template, one simulation per row: the two-deme
# example template (examples/two_demes_split.tpl, one DNA chromosome, -n 1 -x -q) run from a
# definition file of R rows (-f, the rows drawn from the example's priors) and from R draws of its
# estimation file (-E R), for R = 1000, 4000 and 16000 by default. The two forms do the same work
# per row, so their times should be alike and the time per row flat in R. Prints, per R, the
# medians of `repetitions` runs taken in turn, their ratio and the time per row.
# Not a test: run by hand on an idle machine (the load average is printed).
#
#   bench/bench_definitionFile.sh [path/to/lorvane] [repetitions] [row counts...]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
reps="${2:-3}"
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 4000 16000)
source "$here/bench/benchTools.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/examples/two_demes_split.tpl" "$here/examples/two_demes_split.est" .

# rows R: a definition file of R rows within the estimation file's priors.
rows() {
  awk -v n="$1" 'BEGIN {
    srand(1)
    print "NPOP1\tNPOP2\tTDIV\tRESIZE"
    for (i = 0; i < n; ++i) printf "%d\t%d\t%d\t%.4f\n", 1000 + int(19000 * rand()), 1000 + int(19000 * rand()),
                                   100 + int(4900 * rand()), 0.25 + 4 * rand()
  }' >rows.def
}

machineLine
echo "medians of $reps runs of each, taken in turn"
printf '%7s %10s %10s %7s %14s %14s\n' rows '-f s' '-E s' ratio '-f ms/row' '-E ms/row'
for r in "${counts[@]}"; do
  rows "$r"
  f=() e=()
  for ((k = 1; k <= reps; ++k)); do
    rm -rf two_demes_split
    read -r s _ < <(timed "$lorvane" -t two_demes_split.tpl -f rows.def -n 1 -x -q -r "$k" -c 1)
    f+=("$s")
    rm -rf two_demes_split
    read -r s _ < <(timed "$lorvane" -t two_demes_split.tpl -e two_demes_split.est -E "$r" -n 1 -x -q -r "$k" -c 1)
    e+=("$s")
  done
  fm=$(median "${f[@]}") em=$(median "${e[@]}")
  printf '%7d %10.2f %10.2f %7.2f %14.3f %14.3f\n' "$r" "$fm" "$em" "$(echo "$fm / $em" | bc -l)" \
    "$(echo "1000 * $fm / $r" | bc -l)" "$(echo "1000 * $em / $r" | bc -l)"
done
