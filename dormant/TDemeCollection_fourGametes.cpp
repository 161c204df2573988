// Four-gamete-test failures by distance class between polymorphic sites. Dormant.

#include <omp.h>

#include <fstream>
#include <iostream>
#include <vector>

#include "engine/TDemeCollection.h"
#include "dormant/fourGametes.h"

// For each pair (i, j) of columns of the chromosome's locus, the rows are scanned until three
// combinations have all been seen: ancestral at i with derived at j, derived at both, and derived
// at i with ancestral at j. A pair is then counted, as failing or passing, in the first class
// whose limit exceeds the distance between the sites. A distance at or above every limit is
// counted in no class.
void computeF4GTDistr(const int& numPairs, const locPair* pairs, const MY_TIArrayAsVector<TStoredLocus>& loci,
                      const int& chromosome, const MY_TArrayAsVector<TPolymSiteInfo>& sites, const int& numClasses,
                      const MY_TArrayAsVector<double>& limits, int* failures, int* passes) {
  const TStoredLocus* locus = chromosome < loci.count ? loci[chromosome] : nullptr;
  if (!locus) return;
  for (int p = 0; p < numPairs; ++p) {
    const int i = pairs[p].i;
    const int j = pairs[p].j;
    // Pairs that reach past the locus's columns are skipped and counted nowhere.
    if (i >= locus->numCols() || j >= locus->numCols()) continue;
    bool ancestralDerived = false, derivedDerived = false, derivedAncestral = false;
    bool fails = false;
    for (int g = 0; g < locus->numRows() && !fails; ++g) {
      const short a = locus->state(g, i);
      const short b = locus->state(g, j);
      // Only the state at site i is range-checked. At site j, any value above 0 counts as derived
      // and any value below 1, negative values included, counts as ancestral.
      if (a < 0 || a > 3) continue;
      if (a == 0 && b > 0) ancestralDerived = true;
      if (a > 0 && b > 0) derivedDerived = true;
      if (a > 0 && b < 1) derivedAncestral = true;
      fails = ancestralDerived && derivedDerived && derivedAncestral;
    }
    // With limits 100 and 1000, a distance of 250 falls in class 1, since 100 is not above it and
    // 1000 is.
    const double distance = static_cast<double>(sites[j].position - sites[i].position);
    for (int k = 0; k < numClasses; ++k) {
      if (limits[k] > distance) {
        ++(fails ? failures : passes)[k];
        break;
      }
    }
  }
}

namespace {

// Pairs first .. first + count - 1 of the row-order list (0,1), (0,2), .., (1,2), ...
void pairsOfRange(long first, long count, int n, std::vector<locPair>& out) {
  out.clear();
  if (count <= 0) return;
  out.reserve(static_cast<std::size_t>(count));
  // Row i holds pairs (i, i+1) .. (i, n-1): find the row of `first`.
  int i = 0;
  long rowStart = 0;
  // Example with n 4 and first 4: row 0 holds 3 pairs (indices 0 to 2) and row 1 holds 2 (indices
  // 3 and 4). So i is 1, rowStart is 3, and j = 1 + 1 + 1 = 3, which gives the pair (1, 3).
  while (rowStart + (n - 1 - i) <= first) {
    rowStart += n - 1 - i;
    ++i;
  }
  int j = static_cast<int>(i + 1 + (first - rowStart));
  for (long k = 0; k < count; ++k) {
    out.push_back({i, j});
    // At the end of a row, the walk moves to the next row's first pair (i, i + 1).
    if (++j == n) {
      ++i;
      j = i + 1;
    }
  }
}

template <class T>
void writeValues(std::ostream& os, const std::vector<T>& v) {
  for (std::size_t k = 0; k < v.size(); ++k) os << (k ? "\t" : "") << v[k];
  os << "\n";
}

}  // namespace

int TDemeCollection::compute4GTFailures(const MY_TArrayAsVector<double>& limits, int chromosome,
                                        const my_string& outputName) {
  const MY_TArrayAsVector<TPolymSiteInfo> empty;
  const MY_TArrayAsVector<TPolymSiteInfo>& sites =
      chromosome >= 0 && chromosome < demography.numIndependentChroms && store.sitesOf(chromosome)
          ? *store.sitesOf(chromosome)
          : empty;
  const int n = sites.count;
  // n(n - 1)/2 pairs, for example 10 for 5 sites; it is computed in long so large site counts do
  // not overflow int.
  const long totalPairs = static_cast<long>(n) * (n - 1) / 2;
  const int numClasses = limits.count;
  if (numClasses == 0) {
    std::cerr << "TDemeCollection::compute4GTFailures: no distance class: the pairs of chromosome " << chromosome
              << " are compared but counted in no class" << std::endl;
  }
  std::ofstream out(outputName.c_str(), std::ios::app);
  if (!out) {
    std::cerr << "TDemeCollection::compute4GTFailures: unable to open file " << outputName << std::endl;
    return 0;
  }
  // The pair list is cut into `lists` consecutive ranges, one per loop iteration. Each iteration
  // writes only its own counter row, so threads share no counter. Example with 10 pairs and 3
  // lists: perList is 3, the ranges are 0-2, 3-5 and 6-9, and the last range takes the remainder.
  const int lists = switches->numBatches > 0 ? switches->numBatches : 1;
  const int threads = switches->numThreads > 0 ? switches->numThreads : omp_get_max_threads();
  for (int d = 0; d < demography.numDemes(); ++d) {
    if (demography.demes[static_cast<std::size_t>(d)].sampleSize == 0) continue;
    const MY_TIArrayAsVector<TStoredLocus>& loci = store.loci[static_cast<std::size_t>(d)];
    // One counter set per list, summed in list order after the region.
    std::vector<std::vector<int>> failures(lists, std::vector<int>(numClasses, 0));
    std::vector<std::vector<int>> passes(lists, std::vector<int>(numClasses, 0));
    const long perList = totalPairs / lists;
#pragma omp parallel for schedule(static) if (threads > 1) num_threads(threads)
    for (int l = 0; l < lists; ++l) {
      const long first = perList * l;
      const long count = l == lists - 1 ? totalPairs - first : perList;
      std::vector<locPair> pairs;
      pairsOfRange(first, count, n, pairs);
      computeF4GTDistr(static_cast<int>(pairs.size()), pairs.data(), loci, chromosome, sites, numClasses, limits,
                       failures[l].data(), passes[l].data());
    }
    std::vector<long> pairCounts(numClasses, 0);
    std::vector<double> proportions(numClasses, 0.0), limitValues(numClasses, 0.0);
    for (int k = 0; k < numClasses; ++k) {
      long f = 0, p = 0;
      for (int l = 0; l < lists; ++l) {
        f += failures[l][k];
        p += passes[l][k];
      }
      pairCounts[k] = f + p;
      // A class with no pairs reports proportion 0 instead of dividing by zero.
      proportions[k] = f + p > 0 ? static_cast<double>(f) / static_cast<double>(f + p) : 0.0;
      limitValues[k] = limits[k];
    }
    // Each deme writes a title line followed by limits, pair counts and failure proportions. This
    // is the four-line layout that TF4GTDistr::readObsFGTDistr reads.
    out << "Deme " << d << ", Chromosome " << chromosome << " : " << totalPairs << " pairs of loci compared\n";
    writeValues(out, limitValues);
    writeValues(out, pairCounts);
    writeValues(out, proportions);
  }
  out.close();
  // Checking after close also catches a write that failed when the buffer was flushed.
  if (!out) {
    std::cerr << "TDemeCollection::compute4GTFailures: unable to write file " << outputName << std::endl;
    return 0;
  }
  return 1;
}
