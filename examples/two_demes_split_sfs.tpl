// Two demes that split from one ancestral deme, as two_demes_split.tpl, with expected spectra (FREQ) in place of DNA; the upper-case names are parameters, replaced by values in each run (lorvane -t two_demes_split_sfs.tpl -f two_demes_split_sfs.def -n 10000 -d).
2
// Deme sizes, in gene copies
NPOP1
NPOP2
// Sample sizes
10
8
// Growth rates per generation
0
0
// Number of migration matrices (0: no migration)
0
// Historical events, one per line: time, source, sink, migrants, new size, new growth rate, new matrix
1
TDIV 1 0 1 RESIZE 0 0
// Number of independent chromosomes, then 0 when they all share the structure below
1 0
// Number of linkage blocks of the chromosome
1
// Per block: data type, number of markers, recombination rate, mutation rate; OUTEXP writes the expected spectra
FREQ 1 0 2e-8 OUTEXP
