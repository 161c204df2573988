#!/usr/bin/env bash
# Whole-program benchmark of the output stage of a data set (project file, counts of states,
# spectra) on the run's threads: one deme of 20000 gene copies, 2000 sampled, 64 chromosomes of
# 1 Mb of DNA recombining at 1e-8 (`-n 1 -s 0 -d -B 64`, a project file of about 420 MB), with 1
# and 8 threads, the sites kept in memory (-k 100000) or in temporary files (-k 1000); and the
# simulation alone (-x without spectra) for scale. Seconds and peak resident memory, medians of
# `repetitions` runs; the speed-up of 8 threads over 1. With a second program (a build to compare
# with), both run every case in turn and must write the same files. Not a test: run by hand on an
# idle machine.
#
#   bench/bench_outputStage.sh [path/to/lorvane] [repetitions] [path/to/other/lorvane]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/bench/benchTools.sh"
programs=("$(realpath "${1:-$here/build/release/run/lorvane}")")
reps="${2:-3}"
if [ -n "${3:-}" ]; then programs+=("$(realpath "$3")"); fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >big.par <<EOF
// one deme of 20000 gene copies, 2000 sampled; 64 chromosomes of 1 Mb
1
// size
20000
// sample
2000
// growth
0
// matrices
0
// events
0
// chromosomes
64 0
// blocks
1
// block: data type, markers, recombination rate, mutation rate, transition rate
DNA 1000000 1e-8 1e-8 0.33
EOF

cases=("-c 1" "-c 8" "-c 1 -k 100000" "-c 8 -k 100000" "-c 1 -k 1000" "-c 8 -k 1000" "-c 1 -x" "-c 8 -x")

machineLine
echo "lorvane -i big.par -n 1 -s 0 -d -B 64 -q -r 1 and the options of each line (-x: no project file and no spectra)"
echo "median of $reps runs; programs in turn: ${programs[*]}"
printf '%-18s %-10s %10s %14s\n' options program seconds 'max RSS (MB)'

# The outputs of a run, without the run time the echo of the parameters records.
fingerprint() { find big -type f ! -name '*.simparam' -print0 | sort -z | xargs -0 md5sum | md5sum | cut -d' ' -f1; }

declare -A seconds rss prints
for options in "${cases[@]}"; do
  read -r -a extra <<<"$options"
  args=(-i big.par -n 1 -s 0 -B 64 -q -r 1 "${extra[@]}")
  [[ "$options" == *-x* ]] || args+=(-d)
  declare -A times=() peaks=()
  for ((k = 0; k < reps; ++k)); do
    for p in "${!programs[@]}"; do
      rm -rf big
      read -r t m <<<"$(timed "${programs[$p]}" "${args[@]}")"
      times[$p]+="$t "
      peaks[$p]+="$m "
      prints["$options"]+="$(fingerprint) "
    done
  done
  for p in "${!programs[@]}"; do
    # shellcheck disable=SC2086
    s=$(median ${times[$p]})
    # shellcheck disable=SC2086
    m=$(median ${peaks[$p]})
    seconds["$options/$p"]=$s
    rss["$options/$p"]=$m
    printf '%-18s %-10s %10.2f %14.0f\n' "$options" "$((p + 1))" "$s" "$(echo "$m / 1024" | bc -l)"
  done
  unset times peaks
  # shellcheck disable=SC2086
  if [ "$(printf '%s\n' ${prints["$options"]} | sort -u | wc -l)" -ne 1 ]; then
    echo "the runs of '$options' wrote different files" >&2
    exit 1
  fi
done

echo
echo "speed-up of 8 threads over 1 (median seconds)"
for p in "${!programs[@]}"; do
  for pair in "-c 1|-c 8" "-c 1 -k 100000|-c 8 -k 100000" "-c 1 -k 1000|-c 8 -k 1000" "-c 1 -x|-c 8 -x"; do
    one="${pair%%|*}"
    eight="${pair##*|}"
    printf 'program %d  %-32s %6.2f\n' "$((p + 1))" "$one -> $eight" \
      "$(echo "${seconds["$one/$p"]} / ${seconds["$eight/$p"]}" | bc -l)"
  done
done
