// Two demes that split TDIV generations ago; GROWTHX is defined nowhere and must not be read as 0
2
// deme sizes
NPOP1
NPOP2
// sample sizes
10
8
// growth rates
0
0
// migration matrices
0
// historical events
1
TDIV 1 0 1 RESIZE GROWTHX 0
// independent chromosomes
1 0
// linkage blocks
1
// block line
DNA 1000 0 2e-8 0.33
