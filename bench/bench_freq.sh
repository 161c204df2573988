#!/usr/bin/env bash
# Whole-program benchmark of expected spectra (FREQ data): genealogies per second of
#   (a) one deme, 20 copies;
#   (b) two demes, 20 + 20 copies, migration, a split; per-deme and joint derived spectra;
#   (c) three demes, 10 copies each, migration, two splits; multidimensional spectrum (-u);
# each with 1 and with 8 threads, and the speed-up of the medians. Not a test: run by hand on an
# idle machine; every figure is the median of `repetitions` runs.
#
#   bench/bench_freq.sh [path/to/lorvane] [genealogies] [batches] [repetitions]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
n="${2:-1000000}"
batches="${3:-64}"
reps="${4:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

block='// block: data type, markers, recombination rate, mutation rate
FREQ 1 0 2e-8 OUTEXP'

cat >a.par <<EOF
// one deme, 20 copies
1
// sizes
10000
// samples
20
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
$block
EOF

cat >b.par <<EOF
// two demes, 20 + 20 copies, exchanging migrants until deme 1 joins deme 0 at 2000 generations
2
// sizes
10000
5000
// samples
20
20
// growth
0
0
// matrices
2
// matrix 0
0 0.0005
0.0005 0
// matrix 1: no migration
0 0
0 0
// events
1
2000 1 0 1 1 0 1
// chromosomes
1 0
// blocks
1
$block
EOF

cat >c.par <<EOF
// three demes, 10 copies each: deme 2 joins deme 1 at 1000 generations, deme 1 joins deme 0 at 3000
3
// sizes
10000
10000
10000
// samples
10
10
10
// growth
0
0
0
// matrices
3
// matrix 0: all three exchange migrants
0 0.0002 0.0002
0.0002 0 0.0002
0.0002 0.0002 0
// matrix 1: demes 0 and 1 only
0 0.0002 0
0.0002 0 0
0 0 0
// matrix 2: no migration
0 0 0
0 0 0
0 0 0
// events
2
1000 2 1 1 1 0 1
3000 1 0 1 1 0 2
// chromosomes
1 0
// blocks
1
$block
EOF

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$n genealogies, $batches batches, median of $reps runs"
printf '%-34s %8s %10s %14s\n' model threads seconds genealogies/s

# Median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for model in a b c; do
  case $model in
    a) label="(a) one deme, 20 copies" options=(-d) ;;
    b) label="(b) two demes, 20 + 20, -d" options=(-d) ;;
    c) label="(c) three demes, 10 each, -d -u" options=(-d -u) ;;
  esac
  one=""
  for threads in 1 8; do
    times=()
    for ((k = 0; k < reps; ++k)); do
      start=$(date +%s.%N)
      "$lorvane" -i "$model.par" -n "$n" "${options[@]}" -r 1 -c "$threads" -B "$batches" -q >/dev/null 2>run.err || {
        cat run.err >&2
        exit 1
      }
      end=$(date +%s.%N)
      times+=("$(echo "$end - $start" | bc -l)")
    done
    seconds=$(median "${times[@]}")
    rate=$(echo "$n / $seconds" | bc -l)
    printf '%-34s %8d %10.3f %14.0f\n' "$label" "$threads" "$seconds" "$rate"
    if [ "$threads" = 1 ]; then one=$seconds; else printf '%-34s %8s %10.2f\n' "" speed-up "$(echo "$one / $seconds" | bc -l)"; fi
  done
done
