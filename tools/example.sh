#!/usr/bin/env bash
# Builds lorvane and runs the bundled example: expected site frequency spectra of two demes that
# exchange migrants and split 2000 generations ago (FREQ data), from 100000 genealogies.
# The program is build/release/run/lorvane; the example runs in build/example/ (made afresh each
# time, inside the build folder that git ignores), where its outputs stay.
# LORVANE_JOBS=N builds N files at a time and runs the example on N threads (default: the build
# one file per core and more, the example as many threads as OpenMP chooses, at most 12).
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
jobs=()
cores=0
if [ -n "${LORVANE_JOBS:-}" ]; then
  jobs=(-j "$LORVANE_JOBS")
  cores="$LORVANE_JOBS"
fi
cmake --preset release >/dev/null
cmake --build --preset release --target lorvane "${jobs[@]}"
lorvane="$top/build/release/run/lorvane"
"$lorvane" -v
work="$top/build/example"
rm -rf "$work"
mkdir -p "$work"
cp examples/two_demes_split_freq.par "$work/"
cd "$work"
"$lorvane" -i two_demes_split_freq.par -n 100000 -d -m -c "$cores" -r 1 -q
echo
echo "Expected derived-allele spectrum of deme 0 (build/example/two_demes_split_freq/two_demes_split_freq_DAFpop0.txt):"
cat two_demes_split_freq/two_demes_split_freq_DAFpop0.txt
echo
echo "The program: build/release/run/lorvane. Every output of the example: build/example/."
