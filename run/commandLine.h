#pragma once

// The program's command line: its 39 options, the usage text, the run file "lvn_run.txt" read
// when the program is started without arguments, and the checks that turn the options into the
// process-wide switches and the settings of the run loop.

#include <string>
#include <vector>

#include "foundation/my_string.h"

class AnyOption;

// Switches the command line sets for the whole process. applyProcessSwitches copies them to
// their homes (TSimSettings statics, AFS statics, the globals of run/globals.h).
struct ProcessSwitches {
  int numBatches = 12;
  int numThreads = 1;
  int ascertainedDeme = -1;
  int ascertainedSize = 0;
  bool ascertainedDemeGiven = false;  // -a was on the command line
  bool ascertainedSizeGiven = false;  // -A was on the command line
  int numPolSitesToKeepInMemory = 100000;
  double brentTOL = 0.01;
  int maxNumSNPs = 0;
  int useInfiniteSiteModel = 0;
  bool SNPascertainment = false;
  bool compDAF = false;
  bool compMAF = false;
  bool isMultiSFS = false;
  bool computePooledSFS = false;
  bool printAllSites = false;
  bool outputTree = false;
  bool consoleOutput = true;
  bool outputVeldra = true;
  bool outputDnaAsSnp = false;
  bool includeMonoSites = true;
  double minValidSFSEntry = 1.0;
};

// What the command line decides for the run loop.
struct RunOptions {
  // Input mode.
  bool hasParFile = false;        // -i: plain parameter file
  bool hasTemplate = false;       // -t
  bool hasDefinition = false;     // -f or -F
  bool simpleParamsOnly = false;  // -F
  bool hasEstimation = false;     // -e
  bool maximise = false;          // -M (only with a template and an estimation file)

  my_string parFileName;
  my_string tplFileName;
  my_string defFileName;
  my_string estFileName;
  my_string lhoodTableName;  // derived from the input name, or -o
  bool lhoodTableGiven = false;  // -o: the likelihood table of a data run goes there too
  std::string runFilePath;   // "lvn_run.txt" with its directory when the command line came from it
  my_string paramTableName;  // template base + ".params", with an estimation file

  int numSims = 0;             // -n
  int maxNumSims = 0;          // -N (with -M)
  int minLoops = 10;           // -l (with -M)
  int maxLoops = 20;           // -L (with -M)
  double stopCriterion = 0.0;  // -M value
  int numBoot = 0;             // -b
  bool genotypic = false;      // -g
  bool phased = false;         // -p
  bool dadiOutput = false;     // -D
  bool oneFilePerJob = false;  // -j
  int numEstimations = 1;      // run count with an estimation file (-E, 1 with -F or -M alone)

  bool seedGiven = false;  // -r
  long seed = 0;           // |-r value|

  ProcessSwitches switches;
};

// How the program goes on after the command line has been settled.
enum class CommandLineStatus { Proceed, Success, Failure };

// The argument vector built from the run file: owns its strings; ptrs() is what argv points to.
class NewArgs {
 public:
  void assign(const char* programName, const std::vector<std::string>& tokens);
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Registers the 39 options and the usage text.
void registerOptions(AnyOption& opt);

// Splits commandLine at white space into a new argument vector (argv[0] kept) and points
// argc/argv at it. Returns 1, or 0 (argc set to 1) when there is no token; the caller reports it.
int assignNewCmdLine(const my_string& commandLine, int& argc, char**& argv, NewArgs& newArg);

// Reads "lvn_run.txt" in the current directory, changes into the directory of its first line and
// takes its second line as the command line. Proceed, or Failure after its message.
CommandLineStatus readRunFile(AnyOption& opt, const std::string& currentDir, int& argc, char**& argv,
                              NewArgs& newArg);

// Parses the arguments, runs the checks in their fixed order and fills options. Proceed; Success
// after -h (usage) or -v (version); Failure after a refusal (message already printed), an unknown
// option or a plain argument among them.
CommandLineStatus settleCommandLine(AnyOption& opt, int argc, char** argv, RunOptions& options);

// Copies the switches to TSimSettings, AFS and the globals.
void applyProcessSwitches(const ProcessSwitches& switches);
