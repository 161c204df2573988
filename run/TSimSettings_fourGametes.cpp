// Four-gamete-test statistics of simulated data sets and the observed distribution. Dormant: only
// doF4GT, which no option sets, leads here.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "run/TSimSettings.h"
#include "stats/TF4GTDistr.h"

// For each locus in turn, reads distance-class limits from recDist_4gt.txt and has the deme
// collection count four-gamete-test failures with them into f4gtFileName. It stops with 0 at the
// first locus that fails. readObs4GTDistr separately loads an observed distribution into
// F4GTDistr, creating it on first use.
int TSimSettings::computeF4GTstats() {
  for (int c = 0; c < numLoci; ++c) {
    if (!create4GTArraysAndCompute4GTFailures(c)) return 0;
  }
  return 1;
}

int TSimSettings::create4GTArraysAndCompute4GTFailures(int c) {
  const char* classFile = "recDist_4gt.txt";
  MY_TArrayAsVector<double> limits(1, 20);
  std::ifstream in(classFile);
  // A missing class file is only reported: the failures are still computed, with no limits read.
  if (!in) {
    std::cerr << "TSimSettings::create4GTArraysAndCompute4GTFailures: Cannot open file " << classFile
              << " containing distance classes for the computation of the 4GT failure distribution\n";
  } else {
    std::string line;
    std::getline(in, line);  // a title
    while (std::getline(in, line)) {
      std::string text;
      for (char ch : line) {
        // Blanks, tabs and carriage returns are dropped anywhere in the line, so " 0.5 " reads as
        // 0.5.
        if (ch != ' ' && ch != '\t' && ch != '\r') text += ch;
      }
      if (!text.empty()) limits.Add(std::strtod(text.c_str(), nullptr));
    }
  }
  return demeCollection.compute4GTFailures(limits, c, f4gtFileName);
}

int TSimSettings::readObs4GTDistr(bool parentDirectory) {
  if (!F4GTDistr) F4GTDistr = new TF4GTDistr;
  const std::string name = std::string(parentDirectory ? "../" : "") + f4gtFileName.c_str();
  std::ifstream in(name);
  // A missing observed file is not an error: 1 is returned with nothing read.
  if (!in) return 1;
  if (!F4GTDistr->readObsFGTDistr(in)) {
    std::cerr << "Unable to read the observed four-gamete distribution \"" << name << "\"" << std::endl;
    return 0;
  }
  return 1;
}
