#!/usr/bin/env bash
# Builds lorvane and runs the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target lorvane
./build/release/run/lorvane -v
