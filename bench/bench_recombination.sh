#!/usr/bin/env bash
# Whole-program benchmark of recombining chromosomes: seconds per chromosome, marginal trees per
# second and peak resident memory of lorvane on one core (-c 1 -B 1), for one chromosome of 10 Mb of
# DNA with 2 N r S = 4000 and theta = 2 N mu S = 4000 (r = mu = 1e-8 per site and generation,
# N = 20000 gene copies per deme):
#   (a) one deme, 100 copies sampled;
#   (b) three demes of N, 34 + 33 + 33 copies, symmetric migration with 2 N m = 1 per deme pair;
# each run in turn with the same model in scrm's sequentially Markov mode (-l 0), when installed;
# ratio: lorvane's seconds per chromosome over scrm's, median over the pairs. scrm counts
# time in 4 N0 generations of diploids, so N0 = N / 2 and its rho and theta over the segment are
# 2 N r S and 2 N mu S:
#   (a) scrm 100 1 -r 4000 10000000 -l 0 -t 4000
#   (b) scrm 100 1 -r 4000 10000000 -l 0 -t 4000 -I 3 34 33 33 2   (4 N0 m per pair = 2 / 2 = 1)
# lorvane runs with -x -q (no project file, no console: simulation and storage of the states);
# one more run per model with -T counts the distinct marginal trees (lines of the tree file). The
# engine alone (no storage): build/release/bench/bench_recombination.
# Not a test: run by hand on an idle machine; every time is the median of `repetitions` runs.
#
#   bench/bench_recombination.sh [path/to/lorvane] [chromosomes per run] [repetitions]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
chroms="${2:-4}"
reps="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >a.par <<EOF2
// one deme of 20000 gene copies, 100 sampled; $chroms chromosomes of 10 Mb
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
$chroms 0
// blocks
1
// block: data type, markers, recombination rate, mutation rate, transition rate
DNA 10000000 1e-8 1e-8 0.33
EOF2

cat >b.par <<EOF2
// three demes of 20000 gene copies, 34 + 33 + 33 sampled, 2 N m = 1 per pair; $chroms chromosomes of 10 Mb
3
// sizes
20000
20000
20000
// samples
34
33
33
// growth
0
0
0
// matrices
1
// matrix
0 2.5e-5 2.5e-5
2.5e-5 0 2.5e-5
2.5e-5 2.5e-5 0
// events
0
// chromosomes
$chroms 0
// blocks
1
// block
DNA 10000000 1e-8 1e-8 0.33
EOF2

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command under /usr/bin/time; prints "seconds maxRSS-KB".
timed() {
  /usr/bin/time -f '%e %M' -o run.time "$@" >run.out 2>run.err || {
    cat run.err >&2
    exit 1
  }
  cat run.time
}

have_scrm=0
command -v scrm >/dev/null && have_scrm=1
echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "lorvane: $chroms chromosomes per run; scrm: one per run; runs of both taken in turn, medians of $reps"
printf '%-32s %9s %11s %11s %10s %8s %9s %8s %8s\n' model 's/chrom' 'sites/chrom' 'trees/chrom' 'trees/s' 'RSS MB' \
  'scrm s' 'scrm RSS' ratio
for model in a b; do
  case $model in
    a) label="(a) 1 deme, 100 copies, 10 Mb" extra=() ;;
    b) label="(b) 3 demes, 34+33+33, 10 Mb" extra=(-I 3 34 33 33 2) ;;
  esac
  times=() rss=() scrmTimes=() scrmRss=() ratios=()
  for ((k = 1; k <= reps; ++k)); do
    rm -rf "$model"
    read -r seconds kb < <(timed "$lorvane" -i "$model.par" -n 1 -x -q -r "$k" -c 1 -B 1)
    times+=("$(echo "$seconds / $chroms" | bc -l)")
    rss+=("$kb")
    if ((have_scrm)); then
      read -r scrmSeconds scrmKb < <(timed scrm 100 1 -r 4000 10000000 -l 0 -t 4000 "${extra[@]}" -seed "$k")
      scrmSites=$(sed -n 's/^segsites: //p' run.out)
      scrmTimes+=("$scrmSeconds")
      scrmRss+=("$scrmKb")
      ratios+=("$(echo "$seconds / $chroms / $scrmSeconds" | bc -l)")
    fi
  done
  seconds=$(median "${times[@]}")
  # Trees and sites of one run (seed 1): the tree file and the project file.
  rm -rf "$model"
  timed "$lorvane" -i "$model.par" -n 1 -q -r 1 -c 1 -B 1 -T >/dev/null
  trees=$(grep -c $'^\ttree ' "$model/${model}_1_true_trees.trees")
  sites=$(sed -n 's/^#Total number of polymorphic sites: //p' "$model/${model}_1_1.vlp")
  printf '%-32s %9.3f %11.0f %11.0f %10.0f %8.1f' "$label" "$seconds" "$(echo "$sites / $chroms" | bc -l)" \
    "$(echo "$trees / $chroms" | bc -l)" "$(echo "$trees / $chroms / $seconds" | bc -l)" \
    "$(echo "$(median "${rss[@]}") / 1024" | bc -l)"
  if ((have_scrm)); then
    printf ' %9.3f %8.1f %8.2f   (scrm: %d sites in its last run)\n' "$(median "${scrmTimes[@]}")" \
      "$(echo "$(median "${scrmRss[@]}") / 1024" | bc -l)" "$(median "${ratios[@]}")" "$scrmSites"
  else
    printf '   (scrm not installed)\n'
  fi
done
