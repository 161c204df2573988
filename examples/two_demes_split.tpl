// Two demes that split from one ancestral deme; the upper-case names are parameters, replaced by values in each run (lorvane -t two_demes_split.tpl -f two_demes_split.def -n 10).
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
// Per block: data type, number of markers, recombination rate, mutation rate, transition rate
DNA 1000 0 2e-8 0.33
