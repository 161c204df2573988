#!/usr/bin/env bash
# Whole-program benchmark of simulated data sets (DNA): data sets per second and MB/s of project
# file written, for
#   (a) one deme, 20 copies, 100 chromosomes of 10 kb;
#   (b) three demes, 20 copies each (60), one chromosome of 1 Mb, at most 10000 sites kept in
#       memory (-k 10000: the states go through the temporary files);
# each with 1 and with 8 threads; then the peak resident memory of (b) for chromosomes of 0.25, 0.5,
# 1 and 2 Mb, which must stay flat in the number of sites (the file road holds at most -k columns).
# Not a test: run by hand on an idle machine; every figure is the median of `repetitions` runs.
#
#   bench/bench_data.sh [path/to/lorvane] [data sets of (a)] [data sets of (b)] [repetitions]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
lorvane="$(realpath "${1:-$here/build/release/run/lorvane}")"
na="${2:-20}"
nb="${3:-4}"
reps="${4:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >a.par <<EOF
// one deme, 20 copies, 100 chromosomes of 10 kb
1
// size
10000
// sample
20
// growth
0
// matrices
0
// events
0
// chromosomes
100 0
// blocks
1
// block: data type, markers, recombination rate, mutation rate, transition rate
DNA 10000 0 1e-7 0.33
EOF

# b.par with a chromosome of $1 sites.
three_demes() {
  cat <<EOF
// three demes, 20 copies each, exchanging migrants; one chromosome of $1 sites
3
// sizes
10000
10000
10000
// samples
20
20
20
// growth
0
0
0
// matrices
1
// matrix
0 0.0005 0.0005
0.0005 0 0.0005
0.0005 0.0005 0
// events
0
// chromosomes
1 0
// blocks
1
// block
DNA $1 0 1e-7 0.33
EOF
}
three_demes 1000000 >b.par

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $reps runs"
printf '%-44s %8s %8s %10s %12s %10s\n' model threads sets seconds sets/s 'MB/s'

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for model in a b; do
  case $model in
    a) label="(a) 1 deme, 20 copies, 100 x 10 kb" n=$na options=() ;;
    b) label="(b) 3 demes, 60 copies, 1 x 1 Mb, -k 10000" n=$nb options=(-k 10000) ;;
  esac
  for threads in 1 8; do
    times=()
    for ((k = 0; k < reps; ++k)); do
      rm -rf "$model"
      start=$(date +%s.%N)
      "$lorvane" -i "$model.par" -n "$n" "${options[@]}" -r 1 -c "$threads" -B 8 -q >/dev/null 2>run.err || {
        cat run.err >&2
        exit 1
      }
      end=$(date +%s.%N)
      times+=("$(echo "$end - $start" | bc -l)")
    done
    seconds=$(median "${times[@]}")
    bytes=$(cat "$model"/*.vlp | wc -c)
    printf '%-44s %8d %8d %10.3f %12.2f %10.1f\n' "$label" "$threads" "$n" "$seconds" \
      "$(echo "$n / $seconds" | bc -l)" "$(echo "$bytes / 1000000 / $seconds" | bc -l)"
  done
done

echo
echo "peak resident memory of (b), one data set, 1 thread"
printf '%-12s %16s %14s\n' sites 'polymorphic' 'max RSS (MB)'
for sites in 250000 500000 1000000 2000000; do
  three_demes "$sites" >m.par
  rm -rf m
  /usr/bin/time -f %M -o rss "$lorvane" -i m.par -n 1 -k 10000 -r 1 -c 1 -q >/dev/null 2>run.err || {
    cat run.err >&2
    exit 1
  }
  polymorphic=$(sed -n 's/^#Total number of polymorphic sites: //p' m/m_1_1.vlp)
  printf '%-12d %16d %14.1f\n' "$sites" "$polymorphic" "$(echo "$(cat rss) / 1024" | bc -l)"
done
