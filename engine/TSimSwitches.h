#pragma once

// Process-wide switches set from the command line and read by the engine, the spectra code and
// the drivers. main sets them before any parallel region; nothing writes them afterwards except
// where noted. TSimSettings derives from TSimSwitches, so they are also TSimSettings::compDAF and
// so on; engine code names them through this struct and never sees the run settings.

#include <string>

struct TSimSwitches {
  inline static int numBatches = 12;                    // -B, 1 to 100
  inline static int numThreads = 1;                     // -c, at most numBatches; 0 lets OpenMP choose
  inline static int ascertainedDeme = -1;               // -a
  inline static int ascertainedSize = 0;                // -A
  inline static int numPolSitesToKeepInMemory = 100000; // -k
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

  // Switches of dormant paths: nothing changes them.
  inline static bool doF4GT = false;   // four-gamete test
  inline static bool SMC2 = false;     // sequential-Markov variants of recombination
  inline static bool pureSMC = false;
};

// Project files are written; -x clears it.
inline bool OUTPUT_VELDRA = true;
// DNA sites are written as SNP digits; -s sets it.
inline bool OUTPUT_DNA_AS_SNP = false;
