#!/usr/bin/env bash
# Whole-program benchmark of large samples along a long chromosome, beside scrm's sequentially
# Markov mode: one deme of N = 20000 gene copies, one chromosome of 10 Mb of DNA with
# 2 N r S = 4000 (r = 1e-8 per site and generation) and, with mutations, theta = 2 N mu S = 4000
# (mu = 1e-8), for 100, 1000 and 5000 sampled copies; lorvane on one core (-x -q -c 1 -B 1: no
# project file, no console), scrm with the same model (it counts time in 4 N0 generations of
# diploids, so N0 = N / 2 and its rho and theta over the segment are 2 N r S and 2 N mu S):
#   scrm n 1 -r 4000 10000000 -l 0 [-t 4000]
# Runs of both are taken in turn; each figure is the median of `repetitions` runs; ratio =
# lorvane / scrm. Last line: peak memory of lorvane writing the project file (no -x, -k 100000) at
# the largest sample, with mutations.
# Not a test: run by hand on an idle machine (the load average is printed).
#
#   bench/bench_largeSamples.sh [path/to/lorvane] [repetitions] [sample sizes...]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
reps="${2:-3}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1000 5000)
source "$here/bench/benchTools.sh"
requireScrm
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# model NAME COPIES MUTATION-RATE
model() {
  cat >"$1.par" <<EOF2
// one deme of 20000 gene copies, $2 sampled; one chromosome of 10 Mb
1
// size
20000
// sample
$2
// growth
0
// matrices
0
// events
0
// chromosomes
1 0
// blocks
1
// block: data type, markers, recombination rate, mutation rate, transition rate
DNA 10000000 1e-8 $3 0.33
EOF2
}

machineLine
echo "medians of $reps runs of each, taken in turn"
printf '%-10s %7s %10s %10s %7s %10s %10s %7s\n' mutations copies 'lorvane s' 'scrm s' ratio 'lorv. MB' 'scrm MB' ratio
for mut in yes no; do
  for n in "${sizes[@]}"; do
    if [ $mut = yes ]; then
      model m "$n" 1e-8
      theta=(-t 4000)
    else
      model m "$n" 0
      theta=()
    fi
    t=() m=() st=() sm=()
    for ((k = 1; k <= reps; ++k)); do
      rm -rf m
      read -r s kb < <(timed "$lorvane" -i m.par -n 1 -x -q -r "$k" -c 1 -B 1)
      t+=("$s") m+=("$kb")
      read -r s kb < <(timed scrm "$n" 1 -r 4000 10000000 -l 0 "${theta[@]}" -seed "$k")
      st+=("$s") sm+=("$kb")
    done
    lt=$(median "${t[@]}") lm=$(median "${m[@]}") st=$(median "${st[@]}") sm=$(median "${sm[@]}")
    printf '%-10s %7d %10.2f %10.2f %7.2f %10.0f %10.0f %7.2f\n' $mut "$n" "$lt" "$st" \
      "$(echo "$lt / $st" | bc -l)" "$(echo "$lm / 1024" | bc -l)" "$(echo "$sm / 1024" | bc -l)" \
      "$(echo "$lm / $sm" | bc -l)"
  done
done
n=${sizes[-1]}
model m "$n" 1e-8
rm -rf m
read -r s kb < <(timed "$lorvane" -i m.par -n 1 -q -r 1 -c 1 -B 1 -k 100000)
printf 'project file written (-k 100000), %d copies: %.2f s, %.0f MB peak\n' "$n" "$s" "$(echo "$kb / 1024" | bc -l)"
