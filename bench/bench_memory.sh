#!/usr/bin/env bash
# Peak memory of data runs whose outputs used to take memory that -k does not bound: spectra of a
# model of 300 demes with 2 sampled, SNP ascertainment on DNA + MICROSAT chromosomes, and the tree
# files (-T) of recombining chromosomes. Targets: with spectra or ascertainment, at most 1.5x the
# same run without them; with -T, at most 1.5x the run without it.
#   bench/bench_memory.sh [path/to/lorvane]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:-$here/../build/release/run/lorvane}")"
. "$here/benchTools.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# 300 demes of 10000 copies, demes 0 and 1 sampling 20 each, all merging into deme 0 at 1000
# generations; 10 DNA chromosomes of 1 Mb, some 10^5 polymorphic sites.
{
  echo "// 300 demes, 2 sampled"; echo 300; echo "// sizes"
  for d in $(seq 300); do echo 10000; done
  echo "// samples"; echo 20; echo 20; for d in $(seq 298); do echo 0; done
  echo "// growth"; for d in $(seq 300); do echo 0; done
  echo "// matrices"; echo 0; echo "// events"; echo 299
  for d in $(seq 299); do echo "1000 $d 0 1 1 0 0"; done
  echo "// chromosomes"; echo "10 0"; echo "// structure"; echo 1; echo "// blocks"; echo "DNA 1000000 0 1e-7 0.33"
} >demes.par
# Two demes of 10000, 40 and 10 copies; 20 chromosomes of 100 kb DNA followed by 20000 microsatellites.
cat >asc.par <<'PAR'
// two demes, DNA and MICROSAT
2
// sizes
10000
10000
// samples
40
10
// growth
0
0
// matrices
0
// events
1
1000 1 0 1 1 0 0
// chromosomes
20 0
// structure
2
// blocks
DNA 100000 0 2e-8 0.33
MICROSAT 20000 0 5e-4 0 0
PAR
# One deme of 20000 copies, 200 sampled; 8 chromosomes of 1 Mb recombining at 1e-8.
cat >trees.par <<'PAR'
// one deme, recombining chromosomes
1
// size
20000
// sample
200
// growth
0
// matrices
0
// events
0
// chromosomes
8 0
// structure
1
// blocks
DNA 1000000 1e-8 1e-8 0.33
PAR

machineLine
echo "lorvane: $bin"
# peak NAME ARGS...: the peak resident memory (MB) of one run.
peak() {
  local name=$1
  shift
  rm -rf "${name%%.*}"
  local kb
  kb="$(timed "$bin" -q -r 7 -c 4 "$@" | cut -d' ' -f2)"
  echo $((kb / 1024))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

plain="$(peak demes -i demes.par -n 1 -s 0)"
spectra="$(peak demes -i demes.par -n 1 -d -s 0)"
spectraK="$(peak demes -i demes.par -n 1 -d -s 0 -k 1000)"
plainK="$(peak demes -i demes.par -n 1 -s 0 -k 1000)"
echo "300 demes, 2 sampled: -s 0 ${plain} MB; -d -s 0 ${spectra} MB ($(ratio "$spectra" "$plain")x, target <= 1.5x)"
echo "  with -k 1000: -s 0 ${plainK} MB; -d -s 0 ${spectraK} MB ($(ratio "$spectraK" "$plainK")x, target <= 1.5x)"
ascPlain="$(peak asc -i asc.par -n 1 -k 100)"
asc="$(peak asc -i asc.par -n 1 -a 0 -A 10 -k 100)"
echo "DNA + MICROSAT, -k 100: without ascertainment ${ascPlain} MB; -a 0 -A 10 ${asc} MB ($(ratio "$asc" "$ascPlain")x, target <= 1.5x)"
treesPlain="$(peak trees -i trees.par -n 1)"
trees="$(peak trees -i trees.par -n 1 -T)"
echo "8 recombining chromosomes of 1 Mb, 200 copies: ${treesPlain} MB; -T ${trees} MB ($(ratio "$trees" "$treesPlain")x, target <= 1.5x)"
