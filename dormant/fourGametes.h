#pragma once

// The four-gamete test of pairs of polymorphic sites. Dormant: no option reaches it.

#include "engine/TLocusAsShortIntArray.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"

// Two site indices of a chromosome's site list, i < j.
struct locPair {
  int i = 0;
  int j = 0;
};

// Tests each pair in one deme's stored locus of `chromosome` (loci: the deme's stored loci, one per
// chromosome, in the collection's store): over the gene copies (a copy whose
// state at site i is outside 0..3 is skipped) the pair fails once it has shown the three
// combinations (ancestral, derived), (derived, derived) and (derived, ancestral) — the fourth,
// ancestral at both sites, is taken as present. The distance is the difference of the two
// sites' positions; the pair is counted in the first class whose limit exceeds it, in
// failures[k] or passes[k], and in no class when it is not below the last limit.
void computeF4GTDistr(const int& numPairs, const locPair* pairs, const MY_TIArrayAsVector<TStoredLocus>& loci,
                      const int& chromosome, const MY_TArrayAsVector<TPolymSiteInfo>& sites, const int& numClasses,
                      const MY_TArrayAsVector<double>& limits, int* failures, int* passes);
