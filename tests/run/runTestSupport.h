#pragma once

// Helpers of the run-settings tests: parameter-file text built from its sections, and a
// temporary working directory (the reader writes its outputs relative to the current one).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/console.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "tests/estimation/estimationTestSupport.h"
#include "tests/support/quietConsole.h"

// The sections of a parameter file; each test changes the ones it is about. The default is a
// valid file: one deme, one DNA chromosome.
struct ParSections {
  std::string demes = "1";
  std::string sizes = "1000";
  std::string samples = "10";
  std::string growth = "0";
  std::string matrices = "0";  // the count line, then each matrix with its heading
  std::string events = "0";    // the count line, then the event lines
  std::string loci = "1 0";
  std::string structures = "//blocks\n1\n//block lines\nDNA 1000 0 2e-8 0.33";  // per structure

  std::string text() const {
    return "//title\n" + demes + "\n//sizes\n" + sizes + "\n//samples\n" + samples + "\n//growth\n" + growth +
           "\n//matrices\n" + matrices + "\n//events\n" + events + "\n//loci\n" + loci + "\n" + structures + "\n";
  }
};

inline std::string readWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::filesystem::path exampleFile(const char* name) { return std::filesystem::path(LORVANE_EXAMPLES_DIR) / name; }
inline std::filesystem::path dataFile(const char* name) {
  return std::filesystem::path(LORVANE_TEST_DATA_DIR) / "run" / name;
}

// Runs each test in a fresh temporary directory with the console echo off, and restores the
// current directory afterwards. A read by name sets the output directory of the process
// (TSimSettings::workingDirectory), as every run's read does: it is cleared again.
class InTempDir : public EstimationTempDir {
protected:
  void TearDown() override {
    TSimSettings::workingDirectory.clear();
    EstimationTempDir::TearDown();
  }
};

// Settings read from the three-deme example, with a parameter model and one value row, so that
// every owned array of the object holds something.
inline void fillSettings(TSimSettings& s) {
  std::istringstream in(readWholeFile(exampleFile("three_demes_ancient_microsat.par")));
  const QuietConsole quiet;
  ASSERT_EQ(s.readInputFile(TSimSwitches{}, in, true, 0, false), 1);
  s.sampleParameters.addSimpleParameter(1, my_string("NPOP"), 0, 100.0, 1000.0);
  s.paramNames.Add(my_string("NPOP"));
  TParamValues* row = new TParamValues;
  ASSERT_TRUE(row->add(my_string("500")));
  s.paramValueRows.Add(row);
  s.numParamNames = 1;
  s.tplText = "template text";
  s.parFileName = "model.par";
}

// Settings with the model A, B (simple) and C = A*B (complex, real) read from an estimation file.
inline void readProductModel(TSimSettings& s, const char* complexLine = "0 C = A*B") {
  writeWholeFile("model.est", std::string("[PARAMETERS]\n1 A unif 1 10\n0 B unif 1 10\n[RULES]\nA < B\n"
                                          "[COMPLEX PARAMETERS]\n") +
                                  complexLine + "\n");
  ASSERT_EQ(s.readEstimationFile("model.est"), 1);
}
