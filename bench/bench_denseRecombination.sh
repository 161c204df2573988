#!/usr/bin/env bash
# Whole-program benchmark of chromosomes with hundreds of thousands of recombinations and a few
# gene copies, beside scrm's sequentially Markov mode: one deme of N gene copies, 18 sampled, one
# chromosome of 10 Mb of DNA with r = 1.2e-7 per site and generation and no mutations, for
# N = 25000, 100000 and 200000 (2 N r S = 60000, 240000 and 480000); lorvane on one core
# (-x -q -c 1 -B 1: no project file, no console), scrm with the same model (it counts time in
# 4 N0 generations of diploids, so N0 = N / 2 and its rho over the segment is 2 N r S):
#   scrm 18 1 -r <2NrS> 10000000 -l 0
# Runs of both are taken in turn; each figure is the median of `repetitions` runs; ratio =
# lorvane / scrm. Recombinations: the events of each run, read from the project file of a run with
# the same seed (not timed); us/rec = microseconds per recombination.
# Targets: at 2NrS = 480000 a time ratio of at most 1.0 and a memory ratio of at most 2; the time
# per recombination at 480000 at most 1.5 times that at 60000.
# Last lines: five markers recombining at 0.3 between adjacent ones (MICROSAT, mutation rate
# 5e-4), 8 gene copies of a deme of 400000, with its project file: seconds, recombinations and
# peak memory (target: within 5 s).
# Not a test: run by hand on an idle machine (the load average is printed).
#
#   bench/bench_denseRecombination.sh [path/to/lorvane] [repetitions] [deme sizes...]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
reps="${2:-5}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(25000 100000 200000)
source "$here/bench/benchTools.sh"
requireScrm
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# model NAME SIZE COPIES BLOCK-LINE
model() {
  cat >"$1.par" <<EOF2
// one deme of $2 gene copies, $3 sampled; one chromosome
1
// size
$2
// sample
$3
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
// block: data type, markers, recombination rate, mutation rate
$4
EOF2
}

# The recombinations of the data set in the project file of model NAME.
recombinations() { sed -n 's/^#Total number of recombination events: //p' "$1/$1_1_1.vlp"; }

machineLine
echo "medians of $reps runs of each, taken in turn"
printf '%8s %8s %10s %10s %7s %9s %10s %10s %7s\n' 2NrS recs 'lorvane s' 'scrm s' ratio 'us/rec' 'lorv. MB' \
  'scrm MB' ratio
declare -A perRec
for n in "${sizes[@]}"; do
  rho=$(awk -v n="$n" 'BEGIN { printf "%.0f", 2 * n * 1.2e-7 * 10000000 }')
  model m "$n" 18 "DNA 10000000 1.2e-7 0 0.33"
  t=() m=() st=() sm=() recs=() us=()
  for ((k = 1; k <= reps; ++k)); do
    rm -rf m
    read -r s kb < <(timed "$lorvane" -i m.par -n 1 -x -q -r "$k" -c 1 -B 1)
    t+=("$s") m+=("$kb")
    read -r ss skb < <(timed scrm 18 1 -r "$rho" 10000000 -l 0 -seed "$k")
    st+=("$ss") sm+=("$skb")
    rm -rf m
    timed "$lorvane" -i m.par -n 1 -q -r "$k" -c 1 -B 1 >/dev/null
    r=$(recombinations m)
    recs+=("$r")
    us+=("$(echo "$s * 1000000 / $r" | bc -l)")
  done
  lt=$(median "${t[@]}") lm=$(median "${m[@]}") st=$(median "${st[@]}") sm=$(median "${sm[@]}")
  perRec[$n]=$(median "${us[@]}")
  printf '%8d %8d %10.2f %10.2f %7.2f %9.3f %10.1f %10.1f %7.2f\n' "$rho" "$(median "${recs[@]}")" "$lt" "$st" \
    "$(echo "$lt / $st" | bc -l)" "${perRec[$n]}" "$(echo "$lm / 1024" | bc -l)" "$(echo "$sm / 1024" | bc -l)" \
    "$(echo "$lm / $sm" | bc -l)"
done
if [ ${#sizes[@]} -gt 1 ]; then
  printf 'time per recombination, 2NrS of deme %d over that of deme %d: %.2f\n' "${sizes[-1]}" "${sizes[0]}" \
    "$(echo "${perRec[${sizes[-1]}]} / ${perRec[${sizes[0]}]}" | bc -l)"
fi

model five 400000 8 "MICROSAT 5 0.3 5e-4"
t=() m=() recs=()
for ((k = 1; k <= reps; ++k)); do
  rm -rf five
  read -r s kb < <(timed "$lorvane" -i five.par -n 1 -q -r "$k" -c 1 -B 1)
  t+=("$s") m+=("$kb") recs+=("$(recombinations five)")
done
printf 'five markers at 0.3, deme of 400000, 8 copies, project file: %.2f s, %d recombinations, %.0f MB peak\n' \
  "$(median "${t[@]}")" "$(median "${recs[@]}")" "$(echo "$(median "${m[@]}") / 1024" | bc -l)"
