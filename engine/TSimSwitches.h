#pragma once

// The switches of one run: what the command line decides for it, with the two decisions its
// parameter file takes part in (whether its data can be ascertained, its output directory). The
// run loop builds one value per run (TSimSettings::commandLineSwitches, then the run's decisions)
// and hands it by const reference to the drivers; the engine reads it through its deme collection
// (TDemeCollection::switches, set by the run as its generator is), the spectrum code gets its part
// (`spectrum`) as an argument. Nothing here is process-wide: no run, and no test, sees the
// switches of another.

#include <string>

#include "stats/TSpectrumSwitches.h"

struct TSimSwitches {
  int numBatches = 12;                     // -B, 1 to 100
  int numThreads = 1;                      // -c, at most numBatches; 0 lets OpenMP choose
  int ascertainedDeme = -1;                // -a
  int ascertainedSize = 0;                 // -A
  int numPolSitesToKeepInMemory = 100000;  // -k
  int maxNumSNPs = 0;                      // -s, 0 outputs all SNPs
  int useInfiniteSiteModel = 0;            // -I sets 1
  bool SNPascertainment = false;           // -a or -A, when the run's data can be ascertained
  bool compDAF = false;                    // -d
  bool compMAF = false;                    // -m
  bool isMultiSFS = false;                 // -u (not with pooled spectra)
  bool computePooledSFS = false;           // -P
  bool printAllSites = false;              // -S
  bool outputTree = false;                 // -T
  bool outputVeldra = true;                // project files are written; -x clears it
  bool outputDnaAsSnp = false;             // DNA sites are written as SNP digits; -s sets it
  double brentTOL = 0.01;                  // -w, 1e-5 to 0.1: tolerance of the one-dimensional searches
  TSpectrumSwitches spectrum;              // -0, -C
  // Output directory of the run: the parameter file's base name followed by "/".
  std::string workingDirectory;

  // Switches of dormant paths: no option sets them.
  bool SMC2 = false;     // sequential-Markov variants of recombination
  bool pureSMC = false;

  // The defaults, for a collection no run has set up.
  static const TSimSwitches& defaults() {
    static const TSimSwitches none;
    return none;
  }
};
