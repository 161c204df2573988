#!/usr/bin/env bash
# Installs, from Debian's archive, whatever lorvane needs to build and test that is not yet installed.
set -euo pipefail
# scrm (an independent coalescent simulator) and python3-dendropy (a NEXUS tree reader) serve the
# cross-checks of the test suite.
packages=(g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev libeigen3-dev python3 python3-dendropy scrm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
