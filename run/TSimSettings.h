#pragma once

// The settings of one run: everything the parameter file gives, the output names, the chromosome
// structures and the process-wide switches set from the command line. Its members are defined in
// several files, one per concern; each banner below names the file.

#include <fstream>
#include <string>

#include "run/TBlock.h"

class TF4GTDistr;

class TSimSettings {
public:
  // ======================================================================================
  // Process-wide switches (static). main sets them from the command line before any parallel
  // region; nothing writes them afterwards except where noted.
  // ======================================================================================

  inline static int numBatches = 12;                    // -B, 1 to 100
  inline static int numThreads = 1;                     // -c, at most numBatches; 0 lets OpenMP choose
  inline static int ascertainedDeme = -1;               // -a
  inline static int ascertainedSize = 0;                // -A
  inline static int numPolSitesToKeepInMemory = 100000; // -k
  inline static double brentTOL = 0.01;                 // -w, clamped to 1e-5..0.1
  inline static int maxNumSNPs = 0;                     // -s, 0 outputs all SNPs
  inline static int useInfiniteSiteModel = 0;           // -I sets 1
  inline static bool SNPascertainment = false;          // -a or -A; cleared when data cannot be ascertained
  inline static bool compDAF = false;                   // -d
  inline static bool compMAF = false;                   // -m
  inline static bool isMultiSFS = false;                // -u (not with pooled spectra)
  inline static bool computePooledSFS = false;          // -P
  inline static bool printAllSites = false;             // -S
  inline static bool outputTree = false;                // -T
  inline static bool isFREQData = false;                // set when the template mentions FREQ
  // Output directory of the run: the parameter file's base name followed by "/". Set by every
  // read of a parameter file by name.
  inline static std::string workingDirectory;

  // NEXUS tree files, opened by writePAUPHeader; null before. Owned by main. Written inside the
  // one unnamed critical section.
  inline static std::ofstream* PaupTrueTreesFile = nullptr;
  inline static std::ofstream* PaupMutTreesFile = nullptr;
  inline static std::ofstream* PaupAscTreesFile = nullptr;
  // Observed four-gamete distribution; only the dormant four-gamete path creates it. Owned by main.
  inline static TF4GTDistr* F4GTDistr = nullptr;

  // Switches of dormant paths: nothing changes them.
  inline static double testValue = 0.0;
  inline static bool doF4GT = false;   // four-gamete test
  inline static bool SMC2 = false;     // sequential-Markov variants of recombination
  inline static bool pureSMC = false;
  inline static bool polyFit = false;  // polynomial fit of a likelihood profile
};
