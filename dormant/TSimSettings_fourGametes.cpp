// Four-gamete-test statistics of simulated data sets and the observed distribution. Dormant: only
// doF4GT, which no option sets, leads here.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "dormant/TF4GTDistr.h"
#include "foundation/GlobalRandom.h"
#include "run/TSimSettings.h"
#include "run/globals.h"

int TSimSettings::computeF4GTstats() {
  // Stops at the first locus that fails and returns 0; returns 1 when every locus from 0 to
  // numLoci-1 succeeds.
  for (int c = 0; c < numLoci; ++c) {
    if (!create4GTArraysAndCompute4GTFailures(c)) return 0;
  }
  return 1;
}

int TSimSettings::create4GTArraysAndCompute4GTFailures(int c) {
  const char* classFile = "recDist_4gt.txt";
  MY_TArrayAsVector<double> limits(1, 20);
  std::ifstream in(classFile);
  // The class limits are read again from the working directory on each call. If the file cannot be
  // opened, a message is printed and the computation still runs with limits as constructed.
  if (!in) {
    std::cerr << "TSimSettings::create4GTArraysAndCompute4GTFailures: Cannot open file " << classFile
              << " containing distance classes for the computation of the 4GT failure distribution\n";
  } else {
    std::string line;
    std::getline(in, line);  // a title
    while (std::getline(in, line)) {
      std::string text;
      for (char ch : line) {
        if (ch != ' ' && ch != '\t' && ch != '\r') text += ch;
      }
      // Lines left empty after blanks, tabs and carriage returns are stripped are skipped; text
      // that strtod cannot read adds 0.
      if (!text.empty()) limits.Add(std::strtod(text.c_str(), nullptr));
    }
  }
  return demeCollection.compute4GTFailures(limits, c, f4gtFileName);
}

int TSimSettings::readObs4GTDistr(bool parentDirectory) {
  // Created on first use and kept for later calls.
  if (!F4GTDistr) F4GTDistr = new TF4GTDistr;
  const std::string name = std::string(parentDirectory ? "../" : "") + f4gtFileName.c_str();
  std::ifstream in(name);
  // A missing file is not an error and returns 1 with the distribution untouched; only a failed
  // read returns 0.
  if (!in) return 1;
  if (!F4GTDistr->readObsFGTDistr(in)) {
    std::cerr << "Unable to read the observed four-gamete distribution \"" << name << "\"" << std::endl;
    return 0;
  }
  return 1;
}

double TSimSettings::freqRecombinationRate() const {
  // Works on a copy of structure 0, or on a default structure when there is none; returns the
  // recombination rate of the first FREQ block, or 0.
  const TChromStructure chrom = numChromStructures > 0 ? chromStructure(0) : TChromStructure{};
  for (int b = 0; b < chrom.numBlocks; ++b) {
    if (chrom.block(b).dataType == FREQ) return chrom.block(b).recRate;
  }
  return 0.0;
}

int TSimSettings::updateSFSand4GTDistributions(double recFactor, std::ostream* mrcaFile) {
  TDemeCollection& c = demeCollection;
  c.store.totPolymSites = 0;
  // Every failure below resets the collection before returning 0, and success resets it too, so
  // the collection is left ready for the next simulation.
  if (!c.initialize_samp_size(sampleSizes) || c.buildRandomFirstTreeForRecCTFast() != 1) {
    std::cerr << "TSimSettings::updateSFSand4GTDistributions: no first tree: nothing added to the spectra"
              << std::endl;
    c.reset(demeSizes, growthRates);
    return 0;
  }
  if (!c.copyTreeToSecondTree()) {
    std::cerr << "TSimSettings::updateSFSand4GTDistributions: memory error: no copy of the first tree" << std::endl;
    c.reset(demeSizes, growthRates);
    return 0;
  }
  const double L = c.genealogy.firstTreeLength;
  const double r = freqRecombinationRate();
  // A positive recFactor is truncated to a whole number (2.7 gives 2); zero or a negative value
  // uses 1000.
  const double m = recFactor > 0.0 ? std::trunc(recFactor) : 1000.0;
  // Draw: the number of recombinations between the two trees.
  const int R = static_cast<int>(c.randomGenerator->PoissonDistributionValue(m * L * TDemeCollection::CTTimeUnit * r));
  if (!c.implementRecombinationsOnSecondTree(R, L)) {
    std::cerr << "updateSFSand4GTDistributions::generateTreeAndUpdateSFSFast: Unable to implement recombinations on "
                 "second tree\n";
    c.reset(demeSizes, growthRates);
    return 0;
  }
  const double L2 = c.genealogy.tree.totalLengthCT();
  // The write runs in an OpenMP critical section, so threads sharing mrcaFile each write a whole
  // line.
  if (mrcaFile) {
#pragma omp critical
    {
      *mrcaFile << L * TDemeCollection::CTTimeUnit << "\t" << m << "\t" << r << "\t" << R << "\t"
              << L2 * TDemeCollection::CTTimeUnit << "\n";
    }
  }
  TTree::updateExpAFSForDNASNPs(c.genealogy.tree.root, &c);
  c.reset(demeSizes, growthRates);
  return 1;
}

long TSimSettings::computeNumRecs() {
  // Without an observed distribution there is no largest distance, so the call returns 0 after a
  // message.
  if (!F4GTDistr) {
    std::cerr << "TSimSettings::computeNumRecs: no observed four-gamete distribution" << std::endl;
    return 0;
  }
  const double M = demeCollection.genealogy.firstTreeLength * TDemeCollection::CTTimeUnit * freqRecombinationRate() *
                   static_cast<double>(F4GTDistr->largestDistance);
  // Draw: the exponent of a log-uniform count between 1 and M + 2.326348 sqrt(M).
  const double u = demeCollection.randomGenerator->NormalizedFlatDistributionValue();
  const double bound = M + 2.326348 * std::sqrt(M);
  // A bound below 1 (for example M = 0) or one that is not finite gives 0.
  if (!(bound >= 1.0) || !std::isfinite(bound)) return 0;
  // For a bound of 100 and u = 0.5 this gives 10^(0.5 × 2) = 10, truncated to long.
  return static_cast<long>(std::pow(10.0, u * std::log10(bound)));
}
