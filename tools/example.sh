#!/usr/bin/env bash
# Builds lorvane and runs the bundled example: expected site frequency spectra of two demes that
# exchange migrants and split 2000 generations ago (FREQ data), from 100000 genealogies.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target lorvane
./build/release/run/lorvane -v
work="$(mktemp -d)"
cp examples/two_demes_split_freq.par "$work/"
cd "$work"
"$OLDPWD/build/release/run/lorvane" -i two_demes_split_freq.par -n 100000 -d -m -c 0 -r 1 -q
echo
echo "Expected derived-allele spectrum of deme 0 ($work/two_demes_split_freq/):"
cat two_demes_split_freq/two_demes_split_freq_DAFpop0.txt
