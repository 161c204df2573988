#!/usr/bin/env bash
# Runs a lorvane executable over a fixed set of models, seeds and switches and keeps every file it
# writes, its console (run times blanked) and its exit status, one directory per case:
#   tools/snapshot-outputs.sh path/to/lorvane OUTDIR
# Two snapshots of the same cases are then compared with `diff -r OUTDIR1 OUTDIR2`: a change that
# must not alter what the program writes shows no difference. Cases: expected spectra (FREQ) with
# every spectrum kind, templates with definition and estimation files, maximisation (-M), data runs
# of every data type (with trees, every site, genotypic labels, spectra and bootstraps, temporary
# files), recombining chromosomes and an ancient-sample microsatellite model.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/lorvane OUTDIR" >&2
  exit 2
fi
bin="$(realpath "$1")"
out="$2"
top="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$out"
mkdir -p "$out"
out="$(realpath "$out")"

# Writes a two-deme data model with the given block lines (one structure, 4 chromosomes).
dataModel() {
  local name=$1
  shift
  {
    printf '// two demes\n2\n// sizes\n10000\n5000\n// samples\n6\n4\n// growth\n0\n0\n'
    printf '// matrices\n1\n// matrix\n0 0.001\n0.001 0\n// events\n1\n3000 1 0 1 1 0 keep\n'
    printf '// chromosomes\n4 0\n// blocks\n%d\n// block lines\n' $#
    for line in "$@"; do printf '%s\n' "$line"; done
  } >"$name"
}

# case NAME FILES... -- ARGS...: runs lorvane with ARGS in a fresh directory holding the examples
# and the named extra files.
runCase() {
  local name=$1
  shift
  local dir="$out/$name"
  mkdir -p "$dir"
  cp "$top"/examples/* "$dir/"
  (
    cd "$dir"
    set +e
    "$bin" "$@" >console.txt 2>stderr.txt
    echo $? >status.txt
    set -e
    # Run times differ from one run to the next.
    find . -type f \( -name '*.txt' -o -name '*.simparam' \) -exec \
      sed -i -E 's/(done in |execution time: |Time: )[0-9.]+/\1T/g; s/[0-9.]+ (secs|seconds)/T \1/g' {} +
    # The inputs copied in are not outputs.
    for f in "$top"/examples/*; do
      b="$(basename "$f")"
      if cmp -s "$f" "$b"; then rm -f "$b"; fi
    done
  )
}

# Expected spectra.
runCase freq_dm -i two_demes_split_freq.par -n 20000 -d -m -r 11 -c 3 -q
runCase freq_multi -i two_demes_split_freq.par -n 5000 -d -u -D -r 12 -c 2 -B 5 -q
runCase freq_pooled -i two_demes_split_freq.par -n 5000 -m -P -H -r 13 -q
runCase freq_asc -i two_demes_split_freq.par -n 5000 -d -a 0 -A 4 -r 14 -q
runCase freq_def -t two_demes_split_sfs.tpl -f two_demes_split_sfs.def -n 3000 -d -r 15 -q
runCase data_def -t two_demes_split.tpl -f two_demes_split.def -n 2 -d -s 0 -r 15 -q
runCase freq_est -t two_demes_split_sfs.tpl -e two_demes_split_sfs.est -E 3 -n 3000 -d -r 16 -q
runCase freq_anc -i three_demes_ancient_microsat.par -n 5 -r 17 -T

# Maximisation.
runCase mle -t two_demes_mle.tpl -e two_demes_mle.est -M 0.01 -d -n 2000 -N 4000 -L 2 -r 18 -c 4

# Data runs of every type, with trees, spectra, bootstraps, temporary files and switches.
(cd "$out" && mkdir -p _models && cd _models &&
  dataModel dna.par "DNA 300 0 5e-6 0.33" &&
  dataModel snp.par "SNP 10 0 0 0.1" &&
  dataModel microsat.par "MICROSAT 6 0 5e-4 0.2 10" &&
  dataModel rflp.par "RFLP 8 0 5e-4" &&
  dataModel standard.par "STANDARD 5 0 5e-4" &&
  dataModel mixed.par "DNA 40 0 5e-6 0.33" "SNP 4 0 0 0.05" "MICROSAT 3 0 5e-4 0 0" &&
  dataModel rec_dna.par "DNA 20000 1e-7 2e-7 0.33" &&
  dataModel rec_mixed.par "DNA 3000 1e-6 5e-6 0.33" "MICROSAT 5 1e-4 5e-4 0 0" "SNP 5 1e-4 0 0.05")
for t in dna snp microsat rflp standard mixed rec_dna rec_mixed; do
  mkdir -p "$out/data_$t"
  cp "$out/_models/$t.par" "$out/data_$t/"
  runCase "data_$t" -i "$t.par" -n 3 -T -r 21 -c 2 -B 3 -q
  mkdir -p "$out/data_${t}_sg"
  cp "$out/_models/$t.par" "$out/data_${t}_sg/"
  runCase "data_${t}_sg" -i "$t.par" -n 2 -S -g -p -r 22 -k 7 -q
done
for t in dna snp rec_dna; do
  mkdir -p "$out/sfs_$t"
  cp "$out/_models/$t.par" "$out/sfs_$t/"
  runCase "sfs_$t" -i "$t.par" -n 3 -d -m -s 0 -b 2 -j -u -D -r 23 -k 50 -q
done
mkdir -p "$out/data_dna_inf"
cp "$out/_models/dna.par" "$out/data_dna_inf/"
runCase data_dna_inf -i dna.par -n 2 -I -s 40 -d -r 24 -q
runCase example_dna -i two_demes_dna_data.par -n 2 -d -s 0 -b 2 -T -r 25
runCase example_rec -i recombining_chromosome.par -n 1 -d -s 0 -T -r 26 -c 4 -q
rm -rf "$out/_models"
echo "snapshot of $(ls "$out" | wc -l) cases in $out"
