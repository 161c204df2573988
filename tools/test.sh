#!/usr/bin/env bash
# Builds and runs the whole test suite: Release with assertions (statistical tests included),
# then AddressSanitizer + UBSan (statistical tests left out: too slow under the sanitizers).
# LORVANE_JOBS=N builds N files and runs N tests at a time (default: the build one file per core
# and more, the tests 8 at a time).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=()
if [ -n "${LORVANE_JOBS:-}" ]; then jobs=(-j "$LORVANE_JOBS"); fi
for preset in release asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${jobs[@]}"
  ctest --preset "$preset" "${jobs[@]}"
done
