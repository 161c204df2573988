#!/usr/bin/env bash
# Builds and runs the whole test suite: Release with assertions (statistical tests included),
# then AddressSanitizer + UBSan (statistical tests left out: too slow under the sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
