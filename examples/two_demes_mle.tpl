// Two demes of NPOP0 and NPOP1 gene copies; TDIV generations ago all of deme 1 joins deme 0, which keeps its size. Expected spectra (FREQ) for the estimation by maximum likelihood (lorvane -t two_demes_mle.tpl -e two_demes_mle.est -M 0.01 -d -n 10000 -N 100000 -c 8).
2
// Deme sizes, in gene copies
NPOP0
NPOP1
// Sample sizes
10
10
// Growth rates per generation
0
0
// Number of migration matrices (0: no migration)
0
// Historical events, one per line: time, source, sink, migrants, new size, new growth rate, new matrix
1
TDIV 1 0 1 1 0 0
// Number of independent chromosomes, then 0 when they all share the structure below
1 0
// Number of linkage blocks of the chromosome
1
// Per block: data type, number of markers, recombination rate, mutation rate; OUTEXP writes the expected spectra
FREQ 1 0 2.5e-8 OUTEXP
