/*
 * Turns the process's arguments into RunOptions and process-wide switches. registerOptions
 * declares every entry of OPTIONS to AnyOption and builds the usage text. When the program starts
 * without arguments, readRunFile reads a directory and a command line from lvn_run.txt, changes
 * into that directory and rebuilds argc and argv through NewArgs. settleCommandLine then parses
 * the arguments and settles them in a fixed order, because later steps read values settled by
 * earlier ones, and it stops at the first failure. applyProcessSwitches copies the settled
 * switches into the static settings before any parallel region.
 */
#include "run/commandLine.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "foundation/console.h"
#include "foundation/fileSystem.h"
#include "foundation/messageText.h"
#include "foundation/processWide.h"
#include "lorvane_version.h"
#include "run/AnyOption.h"
#include "run/TSimSettings.h"
#include "run/globals.h"
#include "stats/AFS.h"

namespace {

// Used when -B is not a whole number; when -B is absent the switch keeps the default it already
// has.
constexpr int DEFAULT_NUM_BATCHES = 12;

// Value and flag options, in registration order: character, long name, takes a value.
struct OptionEntry {
  char c;
  const char* name;
  bool hasValue;
};

// The one table of options. registerOptions registers from it, valueOf falls back to its long
// names, and warnAboutRepeatedOptions reads hasValue. An option left out of it is unknown to
// AnyOption and is refused.
constexpr OptionEntry OPTIONS[] = {
    {'0', "removeZeroSFS", false}, {'a', "ascDeme", true},     {'A', "ascSize", true},
    {'B', "numBatches", true},     {'c', "cores", true},       {'C', "minSFSCount", true},
    {'d', "dsfs", false},          {'D', "dadioutput", false}, {'e', "estfile", true},
    {'E', "numest", true},         {'f', "dfile", true},       {'F', "dFile", true},
    {'g', "genotypic", false},     {'h', "help", false},       {'H', "header", false},
    {'i', "ifile", true},          {'I', "inf", false},        {'j', "jobs", false},
    {'k', "keep", true},           {'l', "minnumloops", true}, {'L', "maxnumloops", true},
    {'m', "msfs", false},          {'M', "maxlhood", true},    {'n', "numsims", true},
    {'N', "maxnumsims", true},     {'o', "lkfile", true},      {'p', "phased", false},
    {'q', "quiet", false},         {'r', "seed", true},        {'s', "dnatosnp", true},
    {'S', "allsites", false},      {'t', "tplfile", true},     {'T', "tree", false},
    {'u', "multiSFS", false},      {'v', "version", false},    {'w', "brentol", true},
    {'x', "novdroutput", false},   {'P', "pooledsfs", false},  {'b', "numboot", true},
};

// Added to the usage in this order by registerOptions. The lines are printed, never parsed, so a
// default stated here has to be kept in step with the code that settles the option.
const char* const USAGE_LINES[] = {
    " -h  --help              : prints this help ",
    " -i  --ifile test.par    : name of parameter file",
    " -n  --numsims 1000      : number of simulations to perform",
    " -t  --tplfile test.tpl  : name of template parameter file (optional)",
    " -f  --dfile test.def    : name of parameter definition file (optional)",
    " -F  --dFile test.def    : same as -f, but only uses simple parameters defined",
    "                           in template file. Complex params are recomputed",
    " -e  --estfile test.est  : parameter prior definition file (optional)",
    "                           Parameters drawn from specified distributions are ",
    "                           substituted into template file.",
    " -E  --numest 10         : number of draws from parameter priors (optional)",
    "                           Listed parameter values are substituted in template file",
    " -g  --genotypic         : generates veldra projects with genotypic data",
    " -p  --phased            : specifies that phase is known in veldra output",
    "                           default: phase is unknown",
    " -s  --dnatosnp 2000     : output DNA as SNP data, and specify maximum no. of SNPs",
    "                           to output (use 0 to output all SNPs).",
    " -S  --allsites          : output the whole DNA sequence, incl. monomorphic sites ",
    " -I  --inf               : generates DNA mutations according to an",
    "                           infinite site (IS) mutation model",
    " -d  --dsfs              : computes derived site frequency spectrum",
    "                           (for FREQ, SNP or DNA as SNP (-s) data only).",
    " -m  --msfs              : computes minor site frequency spectrum",
    "                           (for FREQ, SNP or DNA as SNP (-s) data only)",
    " -j  --jobs              : output one simulated or bootstrapped SFS per file",
    "                           in a separate directory for easier analysis",
    "                           (requires -d or -m; with DNA data also -s, e.g. -s0)",
    " -b  --numboot 10        : number of bootstraps to perform on polymorphic sites to extract SFS",
    "                           (requires -d or -m; with DNA data also -s, e.g. -s0)",
    " -H  --header            : has no effect (kept so that older command lines still run)",
    " -q  --quiet             : minimal message output to console",
    " -T  --tree              : output coalescent tree in nexus format",
    " -k  --keep  10000       : number of simulated polymorphic sites kept in memory",
    "                           If the simulated no. is larger, then temporary files",
    "                           are created. Default value is 100000",
    " -r  --seed 1234         : seed for random number generator: a whole number from",
    "                           -2147483647 to 2147483647; a negative seed is taken as its",
    "                           absolute value (-r -5 is -r 5). Default: from the clock",
    " -o  --lkfile out.lhoods : name of the likelihood table. Default: test/test.lhoods",
    "                           for test.par, test.tpl or, with -f or -F, test.def",
    " -x  --novdroutput       : does not generate Veldra output",
    " -D  --dadioutput        : output SFS in dadi format",
    " -M  --maxlhood 0.05     : perform parameter estimation by max lhood from SFS.",
    "                           The value (a stop criterion) is read but has no effect:",
    "                           every estimation runs -L cycles (at least -l)",
    " -N  --maxnumsims 100000 : maximum number of simulations to perform during",
    "                           likelihood maximization. Default is the -n value",
    " -l  --minnumloops 10    : minimum number of iteration loops to perform during",
    "                           likelihood maximization. Default is 10: a -L below it",
    "                           is raised to it",
    " -L  --maxnumloops 50    : maximum number of iteration loops to perform during",
    "                           likelihood maximization, raised to -l when below it:",
    "                           every estimation runs this many. Default is 20",
    " -C  --minSFSCount 1     : minimum observed SFS entry count taken into account in",
    "                           likelihood computation (default = 1, but value can be < 1. e.g  0.5)",
    " -0  --removeZeroSFS     : do not take into account monomorphic sites for SFS",
    "                           likelihood computation",
    " -a  --ascDeme 0         : This is the deme id where ascertainment is performed",
    "                           when simulating SNPs. Default: no ascertainment.",
    " -A  --ascSize 2         : number of ascertained chromosomes used to define SNPs in",
    "                           a given deme (at least 2). -a and -A are given together",
    " -u   --multiSFS         : generate or use multidimensional SFS",
    " -w   --brentol 0.01     : tolerance for Brent optimization",
    "                           Default = 0.01. Smaller value imply more precise estimations",
    "                           but require more computation time (min;max) = (1e-5;1e-1)",
    " -c   --cores 1          : number of openMP threads of every parallel step (simulations,",
    "                           expected spectra, parameter estimation)",
    "                           (default=1, max=numBatches, use 0 to let openMP choose optimal value)",
    "                           The threads of a data run share out its chromosomes: a data set of",
    "                           one chromosome is simulated on one thread (to use many cores, run",
    "                           replicates as processes of their own: docs/many-runs.md)",
    " -B   --numBatches 12    : max. no. of batches for multi-threaded runs",
    "                           (default=12)",
    " -P   --pooledsfs        : computes pooled SFS over all samples.",
    "                           Assumes -d or -m but not -u flag activated",
    " -v   --version          : prints the program's name and version, then stops",
};

// Opened by a relative name, so it is looked for in the current directory before readRunFile
// changes into the path the file names.
const char* RUN_FILE = "lvn_run.txt";

// The option's value: looked up by character, then by long name (both share one value).
const char* valueOf(const AnyOption& opt, char c) {
  // When the character gives nothing, the long name of the entry with that character is tried; a
  // character absent from OPTIONS gives null.
  if (const char* v = opt.getValue(c)) return v;
  for (const auto& entry : OPTIONS) {
    if (entry.c == c) return opt.getValue(entry.name);
  }
  return nullptr;
}

// A flag's state comes through the same lookup, and AnyOption::findFlag reads the stored value.
bool flagOf(const AnyOption& opt, char c) { return AnyOption::findFlag(valueOf(opt, c)); }

// Base-10 integer filling the whole text and fitting an int.
bool toInt(const char* text, int& value) {
  // Text that isInteger refuses never reaches strtol. Where long is wider than int, the range test
  // refuses a value such as 3000000000, which a long holds but an int does not.
  if (text == nullptr || !isInteger(text)) return false;
  const long v = std::strtol(text, nullptr, 10);
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Text that is a whole number in base 10, whatever its size: an optional sign, then digits only.
bool isWholeNumberText(std::string_view text) {
  // A lone sign leaves an empty view, which is refused. "+12" and "-0" pass; " 12", "0x10" and
  // "1e5" do not.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number in base 10 filling the text; one beyond the range of long long is held as the
// nearest bound, which every option's range excludes.
bool toWholeNumber(const char* text, long long& value) {
  if (text == nullptr || !isWholeNumberText(text)) return false;
  // On overflow strtoll returns LLONG_MAX or LLONG_MIN. For example, "99999999999999999999"
  // becomes LLONG_MAX, which each caller's range test then refuses.
  value = std::strtoll(text, nullptr, 10);
  return true;
}

// What a refused value of an option taking a whole number from lo to hi should have been: a
// whole number, or, when it is one, a whole number of that range.
std::string expectedWholeNumber(const char* text, long long lo, long long hi) {
  long long v = 0;
  // Only the wording differs: "abc" gets "expected a whole number", while "0" given to -n gets the
  // range.
  if (!toWholeNumber(text, v)) return "expected a whole number";
  return "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// A finite real number filling the whole text.
bool toFiniteDouble(const char* text, double& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Checking end refuses trailing text such as "1.5x". isfinite refuses "inf", "nan" and
  // overflowing text, because strtod returns HUGE_VAL for the latter.
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// A double truncated into the int range.
int clampToInt(double v) {
  // NaN gives 0 and out-of-range values give the nearest bound. Otherwise the cast truncates
  // toward zero, so 12.9 gives 12.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

my_string baseOf(const my_string& name) {
  my_string base = name;
  base.remove_extension();
  return base;
}

my_string lhoodTableNameOf(const my_string& name) {
  const my_string base = baseOf(name);
  // For "test.par" this gives "test/test.lhoods", a table inside a directory named after the base,
  // as the usage text says.
  return base + "/" + base + ".lhoods";
}

bool canOpen(const my_string& name) {
  // Existence is judged by opening the file for reading, so a file that exists but cannot be read
  // counts as missing.
  std::ifstream f(name.c_str());
  return static_cast<bool>(f);
}

// A refusal that shows the usage: the usage text first, then the message, so that the message
// is what stays in view at the end of the output.
CommandLineStatus refuseWithUsage(AnyOption& opt, const std::string& message) {
  opt.printUsage();
  std::cerr << message << std::flush;
  return CommandLineStatus::Failure;
}

// Options that match no registration, options without their value and plain arguments are
// mistakes (a mistyped option would otherwise be dropped and the run go on without it): each is
// named after the usage text.
// An option given more than once keeps its last value, as in most command-line programs; the
// value used is said, since the ones before it are dropped.
void warnAboutRepeatedOptions(const AnyOption& opt) {
  for (const auto& entry : OPTIONS) {
    // Flags are skipped because only a value can be dropped by a repetition. The message says
    // "twice" for 2 and "3 times" for 3; valueOf gives the value that is kept.
    const int times = opt.timesGiven(entry.c);
    if (!entry.hasValue || times < 2) continue;
    std::cerr << "WARNING: -" << entry.c << " given " << (times == 2 ? std::string("twice") : std::to_string(times) + " times")
              << ": " << clipForMessage(valueOf(opt, entry.c)) << " is used" << std::endl;
  }
}

CommandLineStatus refuseUnknownArguments(AnyOption& opt) {
  // With no unknown option, no option lacking its value and no plain argument the run goes on;
  // otherwise every mistake is listed, one per line, after the usage.
  if (opt.unknownOptions().empty() && opt.optionsWithoutValue().empty() && opt.getArgc() == 0) {
    return CommandLineStatus::Proceed;
  }
  std::string message;
  for (const auto& name : opt.unknownOptions()) {
    message += "Unknown option \"" + clipForMessage(name) + "\". Exiting program.\n";
  }
  // An option whose value is missing would otherwise be dropped, and the run go on without it.
  for (const auto& name : opt.optionsWithoutValue()) {
    message += "Option " + name + " needs a value. Exiting program.\n";
  }
  for (int i = 0; i < opt.getArgc(); ++i) {
    message += "Unexpected argument \"" + clipForMessage(opt.getArgv(i)) + "\". Exiting program.\n";
  }
  return refuseWithUsage(opt, message);
}

// Plain or template mode, the input names and the run count.
CommandLineStatus settleInputMode(AnyOption& opt, RunOptions& o) {
  // -i takes precedence over template mode: the template, definition and estimation options are
  // then not read, only named in one warning, such as "-t, -E ignored".
  if (const char* par = valueOf(opt, 'i')) {
    o.hasParFile = true;
    o.parFileName = par;
    o.lhoodTableName = lhoodTableNameOf(o.parFileName);
    std::string ignored;
    for (const char c : {'t', 'f', 'F', 'e', 'E'}) {
      if (valueOf(opt, c)) ignored += std::string(ignored.empty() ? "-" : ", -") + c;
    }
    if (!ignored.empty()) {
      std::cerr << "WARNING: with -i the parameter file alone is read: " << ignored << " ignored" << std::endl;
    }
    return CommandLineStatus::Proceed;
  }
  const char* tpl = valueOf(opt, 't');
  if (tpl == nullptr) return refuseWithUsage(opt, "Need to specify parameter file name or template file name\n");
  o.hasTemplate = true;
  o.tplFileName = tpl;
  if (!o.tplFileName.contains(".tpl")) {
    std::cerr << "Invalid template file name \"" << clipForMessage(tpl) << "\". Lack of \".tpl\" extension. Exiting program.\n";
    return CommandLineStatus::Failure;
  }
  // Records that the definition came from -f. A later -F clears it and takes over the file,
  // because -F's simple parameters may go with -e while -f may not (see the check below).
  bool definitionWithF = false;
  if (const char* def = valueOf(opt, 'f')) {
    o.hasDefinition = true;
    definitionWithF = true;
    o.defFileName = def;
  }
  if (const char* def = valueOf(opt, 'F')) {
    o.hasDefinition = true;
    o.simpleParamsOnly = true;
    definitionWithF = false;
    o.defFileName = def;
  }
  // The default table is named after the definition file when one is given, else after the
  // template.
  o.lhoodTableName = lhoodTableNameOf(o.hasDefinition ? o.defFileName : o.tplFileName);
  if (const char* est = valueOf(opt, 'e')) {
    o.hasEstimation = true;
    o.estFileName = est;
    if (!o.estFileName.contains(".est")) {
      std::cerr << "Invalid estimation file name \"" << clipForMessage(est)
                << "\". Lack of \".est\" extension. Exiting program.\n";
      return CommandLineStatus::Failure;
    }
    const char* numEst = valueOf(opt, 'E');
    long long draws = 0;
    // Under -F one estimation is drawn and -E is not read; with -M and no -E there is also one.
    if (o.simpleParamsOnly) {
      o.numEstimations = 1;
    } else if (numEst != nullptr) {
      if (!toWholeNumber(numEst, draws) || draws < 1 || draws > INT_MAX) {
        std::cerr << "Invalid number of estimations after -E option (" << clipForMessage(numEst)
                  << "): " << expectedWholeNumber(numEst, 1, INT_MAX) << ". Aborting program" << std::endl;
        return CommandLineStatus::Failure;
      }
      o.numEstimations = static_cast<int>(draws);
    } else if (valueOf(opt, 'M') != nullptr) {
      o.numEstimations = 1;
    } else {
      return refuseWithUsage(opt,
                             "Need to specify how many estimations to perform (-E numest) when option -e is activated\n");
    }
    // The parameter table exists only with -e and is named after the template.
    o.paramTableName = baseOf(o.tplFileName) + ".params";
  }
  if (!o.hasDefinition && !o.hasEstimation) {
    return refuseWithUsage(opt,
                           "Need to specify parameter a definition file name (-f *.def) or\n"
                           "\na parameter estimation file (-e *.est) if template input file is used\n");
  }
  if (definitionWithF && o.hasEstimation) {
    return refuseWithUsage(opt,
                           "Cannot define both a parameter definition file name (-f *.def) and \n"
                           "\na parameter estimation file (-e *.est) if template input file is used\n"
                           "You need to specify how parameters are substituted into template file\n");
  }
  return CommandLineStatus::Proceed;
}

// The number of simulations per run.
CommandLineStatus settleNumSims(AnyOption& opt, RunOptions& o) {
  const char* n = valueOf(opt, 'n');
  if (n == nullptr) return refuseWithUsage(opt, "Need to specify how many simulations to perform using -n option\n");
  long long value = 0;
  // A text that is not a whole number and a number outside 1..INT_MAX get separate messages; both
  // end the run.
  if (!toWholeNumber(n, value)) {
    std::cerr << "Invalid number of simulations after -n option (" << clipForMessage(n)
              << "): expected a whole number. Aborting program" << std::endl;
    return CommandLineStatus::Failure;
  }
  if (value < 1 || value > INT_MAX) {
    std::cerr << "Invalid number of simulation to be performed after -n option (" << clipForMessage(n) << "): "
              << expectedWholeNumber(n, 1, INT_MAX) << ". Aborting program" << std::endl;
    return CommandLineStatus::Failure;
  }
  o.numSims = static_cast<int>(value);
  return CommandLineStatus::Proceed;
}

// The number of batches, between 1 and MAX_NUM_BATCHES.
void settleNumBatches(const AnyOption& opt, ProcessSwitches& s) {
  const char* b = valueOf(opt, 'B');
  if (b == nullptr) return;
  long long value = 0;
  if (!toWholeNumber(b, value)) {
    std::cerr << "Invalid number of batches (" << clipForMessage(b) << "), setting it to default value of " << DEFAULT_NUM_BATCHES
              << ")\n";
    s.numBatches = DEFAULT_NUM_BATCHES;
    return;
  }
  // Out-of-range counts are corrected with a warning rather than refused: -B 0 and -B -3 both give
  // 1, and a count above MAX_NUM_BATCHES gives that maximum.
  if (value == 0) {
    std::cerr << "Chosen no. of batches is zero, setting it to 1\n";
    s.numBatches = 1;
  } else if (value < 0) {
    std::cerr << "Chosen no. of batches (" << value << ") is negative, setting it to 1\n";
    s.numBatches = 1;
  } else if (value > MAX_NUM_BATCHES) {
    std::cerr << "Chosen no. of batches (" << value << ") is too large, setting it to maximum allowed value of "
              << MAX_NUM_BATCHES << "\n";
    s.numBatches = MAX_NUM_BATCHES;
  } else {
    s.numBatches = static_cast<int>(value);
  }
}

// The number of threads, at most the number of batches (0 lets OpenMP choose).
CommandLineStatus settleNumThreads(const AnyOption& opt, ProcessSwitches& s) {
  // Runs after settleNumBatches, so s.numBatches already holds the settled count that the thread
  // count is capped to.
  const char* c = valueOf(opt, 'c');
  if (c == nullptr) return CommandLineStatus::Proceed;
  // A count beyond the batches is brought down to them below, however large.
  long long requested = 0;
  if (!toWholeNumber(c, requested)) {
    std::cerr << "Invalid number of threads after -c option (" << clipForMessage(c)
              << "): expected a whole number. Aborting program" << std::endl;
    return CommandLineStatus::Failure;
  }
  // A negative count becomes 1 with a warning, not a failure; 0 passes on to the OpenMP choice
  // below.
  if (requested < 0) {
    std::cerr << "Chosen no. of threads (" << requested << ") is negative, setting it to 1\n";
    requested = 1;
  }
  // For example, -c 64 with 12 batches runs 12 threads.
  if (requested > s.numBatches) {
    std::cerr << "Adjusting number of threads (" << requested << ") to number of defined  batches (" << s.numBatches
              << ")\n";
    requested = s.numBatches;
  }
  // 0: the team OpenMP starts by default, at most one thread per batch, so that the run reports
  // the number of threads that work.
  if (requested == 0) requested = std::min<long long>(omp_get_max_threads(), s.numBatches);
  s.numThreads = static_cast<int>(requested);
  return CommandLineStatus::Proceed;
}

// Outputs, bootstraps and seed: -x, -b, -q, -T, -r.
CommandLineStatus settleOutputsAndSeed(const AnyOption& opt, RunOptions& o) {
  ProcessSwitches& s = o.switches;
  if (flagOf(opt, 'x')) s.outputVeldra = false;
  if (const char* b = valueOf(opt, 'b')) {
    // toInt refuses text beyond the int range and negatives are refused here; 0 passes and means
    // no bootstraps.
    if (!toInt(b, o.numBoot) || o.numBoot < 0) {
      std::cerr << "Invalid number of bootstraps after -b option (" << clipForMessage(b) << "). Aborting program"
                << std::endl;
      return CommandLineStatus::Failure;
    }
  }
  // The likelihood arrays of a data run hold (b + 1) x n values.
  const long long cells = (static_cast<long long>(o.numBoot) + 1) * o.numSims;
  if (cells > INT_MAX) {
    std::cerr << "Too many simulations and bootstraps: (" << o.numBoot << " + 1) x " << o.numSims
              << " exceeds " << INT_MAX << ". Aborting program" << std::endl;
    return CommandLineStatus::Failure;
  }
  if (flagOf(opt, 'q')) s.consoleOutput = false;
  if (flagOf(opt, 'T')) s.outputTree = true;
  if (const char* r = valueOf(opt, 'r')) {
    // Digits with an optional sign, as every whole-number option takes them: "0x10", "1e5" and
    // "1.0" are refused, not read as a number that happens to be whole.
    long long value = 0;
    // The lower bound is -INT_MAX rather than INT_MIN, so llabs gives a value that fits an int: -r
    // -5 gives seed 5, and -r -2147483647 gives 2147483647.
    if (!toWholeNumber(r, value) || value > INT_MAX || value < -INT_MAX) {
      std::cerr << "Invalid seed after -r option (" << clipForMessage(r) << "): expected a whole number between -" << INT_MAX
                << " and " << INT_MAX << ". Aborting program" << std::endl;
      return CommandLineStatus::Failure;
    }
    o.seedGiven = true;
    o.seed = static_cast<long>(std::llabs(value));
  }
  return CommandLineStatus::Proceed;
}

// Options that write or fit site frequency spectra need a spectrum kind, -d or -m.
CommandLineStatus refuseUnservedSpectrumOptions(const RunOptions& o) {
  if (o.switches.compDAF || o.switches.compMAF) return CommandLineStatus::Proceed;
  const char* what = nullptr;
  // -j is tested before -b, so when both are given without -d or -m only -j is named.
  if (o.oneFilePerJob) {
    what = "One spectrum file per simulated data set (-j) needs a spectrum to write";
  } else if (o.numBoot > 0) {
    what = "Bootstraps of the sites (-b) make spectra and need their kind";
  }
  if (what == nullptr) return CommandLineStatus::Proceed;
  std::cerr << what << ": give -d (derived allele) or -m (minor allele). Exiting program." << std::endl;
  return CommandLineStatus::Failure;
}

// Every input file must exist; a template run reports every missing file before it ends.
CommandLineStatus checkInputFilesExist(const RunOptions& o) {
  if (o.hasParFile) {
    // In parameter-file mode that file is the only input checked.
    if (!canOpen(o.parFileName)) {
      std::cerr << "Unable to open input file (" << clipForMessage(o.parFileName.c_str()) << ")" << std::endl;
      return CommandLineStatus::Failure;
    }
    return CommandLineStatus::Proceed;
  }
  bool failed = false;
  // A missing template is noted but does not end the checks, so the messages that follow may be
  // added to it.
  if (!canOpen(o.tplFileName)) {
    std::cerr << "Unable to open input file (" << clipForMessage(o.tplFileName.c_str()) << "). Exiting program." << std::endl;
    failed = true;
  }
  // settleInputMode accepts no template run without a definition unless -e was given, so the
  // estimation file is checked here, and its absence ends the checks at once.
  if (!o.hasDefinition && !canOpen(o.estFileName)) {
    std::cerr << "Unable to open input file (" << clipForMessage(o.estFileName.c_str()) << ")" << std::endl;
    return CommandLineStatus::Failure;
  }
  // -F recomputes complex parameters from the estimation file, so it needs one even though a
  // definition file is given.
  if (o.simpleParamsOnly) {
    if (!o.hasEstimation) {
      std::cerr << "Need an est file to be able to recompute complex parameters from def file" << std::endl;
      failed = true;
    } else if (!canOpen(o.estFileName)) {
      std::cerr << "Unable to open input file (" << clipForMessage(o.estFileName.c_str()) << "). Exiting program." << std::endl;
      failed = true;
    }
  }
  if (o.hasDefinition && !canOpen(o.defFileName)) {
    std::cerr << "Unable to open input file (" << clipForMessage(o.defFileName.c_str()) << "). Exiting program." << std::endl;
    return CommandLineStatus::Failure;
  }
  return failed ? CommandLineStatus::Failure : CommandLineStatus::Proceed;
}

// True when the two names lead to one file: an existing file reached by both (links
// included), or the same resolved path for a file that does not exist yet.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // With an error_code, equivalent reports false instead of throwing when either file does not
  // exist; the canonical comparison then covers a table not yet written.
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  // Each filesystem call clears ec when it succeeds, so this tests only the call for a.
  if (ec) return false;
  const std::filesystem::path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return !ec && ca == cb;
}

// True when `name` is one the observed-spectrum readers may open: in the current directory,
// the base name of the input followed by a per-deme, pair, pooled or multidimensional tag, an
// optional ascertainment suffix and ".obs".
bool isObservedSFSName(const std::filesystem::path& name, const std::string& base) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  if (ec) return false;
  const std::filesystem::path here = std::filesystem::weakly_canonical(std::filesystem::current_path(ec), ec);
  // Only names that resolve into the current directory can match, however they are spelled, for
  // example "./test_DSFS.obs".
  if (ec || resolved.parent_path() != here) return false;
  const std::string file = resolved.filename().string();
  const std::string obs = ".obs";
  // With base "test", the names "test_DAFpop0.obs" and "test_jointMAFpop1_0-asc4.obs" match, while
  // "test.obs" and "test_DAFpop.obs" do not.
  if (base.empty() || file.size() < base.size() + obs.size() || file.compare(0, base.size(), base) != 0 ||
      file.compare(file.size() - obs.size(), obs.size(), obs) != 0) {
    return false;
  }
  std::string_view rest(file);
  rest = rest.substr(base.size(), rest.size() - base.size() - obs.size());
  // Takes `word` from the front of rest; false (rest unchanged) when rest does not start with it.
  auto take = [&rest](std::string_view word) {
    if (rest.substr(0, word.size()) != word) return false;
    rest.remove_prefix(word.size());
    return true;
  };
  auto takeDigits = [&rest] {
    std::size_t n = 0;
    while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
    rest.remove_prefix(n);
    return n > 0;
  };
  // Tag: per deme, pair, pooled or multidimensional, minor or derived allele.
  const bool tagged = ((take("_MAFpop") || take("_DAFpop")) && takeDigits()) ||
                      ((take("_jointMAFpop") || take("_jointDAFpop")) && takeDigits() && take("_") && takeDigits()) ||
                      take("_MAFpooled") || take("_DAFpooled") || take("_MSFS") || take("_DSFS");
  if (!tagged) return false;
  // Optional ascertainment suffix.
  if (take("-asc") && !takeDigits()) return false;
  return rest.empty();
}

// -o must not name a file the run reads: writing the likelihood table would destroy it.
CommandLineStatus checkTableIsNoInput(const AnyOption& opt, const RunOptions& o) {
  const char* table = valueOf(opt, 'o');
  if (table == nullptr) return CommandLineStatus::Proceed;
  struct Input {
    const char* kind;
    std::string name;
  };
  std::vector<Input> inputs;
  // Observed spectra are named after the parameter file. In template mode that is the file made
  // from the template, so inputName is replaced by it below.
  my_string inputName = o.hasParFile ? o.parFileName : o.tplFileName;
  if (o.hasParFile) {
    inputs.push_back({"parameter file", o.parFileName.c_str()});
  } else {
    inputs.push_back({"template file", o.tplFileName.c_str()});
    // The template run reads base + ".par" as well, so -o may not name it either.
    my_string made = baseOf(o.tplFileName) + ".par";
    inputs.push_back({"parameter file made from the template", made.c_str()});
    inputName = made;
    if (o.hasEstimation) inputs.push_back({"estimation file", o.estFileName.c_str()});
    if (o.hasDefinition) inputs.push_back({"definition file", o.defFileName.c_str()});
  }
  // The run file counts as input only when it was read, which is when runFilePath is set.
  if (!o.runFilePath.empty()) inputs.push_back({"run file", o.runFilePath});
  auto refuse = [&](const char* kind, const std::string& name) {
    std::cerr << "Invalid likelihood table name after -o option (" << clipForMessage(table) << "): it is the " << kind
              << " \"" << clipForMessage(name) << "\", which the run reads. Exiting program." << std::endl;
    return CommandLineStatus::Failure;
  };
  for (const Input& input : inputs) {
    // sameFile also catches links and other spellings, such as "./test.par" for "test.par".
    if (sameFile(table, input.name)) return refuse(input.kind, input.name);
  }
  // Observed spectra are read from the current directory, named after the parameter file.
  my_string base = inputName;
  base.remove_path();
  base.remove_extension();
  if (isObservedSFSName(table, base.c_str())) return refuse("observed SFS file", table);
  return CommandLineStatus::Proceed;
}

// The maximisation and its limits.
CommandLineStatus settleMaximisation(const AnyOption& opt, RunOptions& o) {
  const char* m = valueOf(opt, 'M');
  if (m == nullptr) return CommandLineStatus::Proceed;
  // The mode is checked before the value, so a wrong mode is reported whatever -M holds.
  if (!o.hasTemplate || !o.hasEstimation) {
    std::cerr << "Brent minimization procedure requires the presence of \"est\" and \"tpl\" files,\n "
              << "which are not found here" << std::endl;
    return CommandLineStatus::Failure;
  }
  // Set before the value is read, but a refused value ends the run anyway.
  o.maximise = true;
  if (!toFiniteDouble(m, o.stopCriterion)) {
    std::cerr << "Invalid value after -M option (" << clipForMessage(m)
              << "): expected a finite number. Aborting program" << std::endl;
    return CommandLineStatus::Failure;
  }
  if (!o.switches.compDAF && !o.switches.compMAF) {
    std::cerr << "The estimation by maximum likelihood (-M) fits an observed spectrum: give -d (derived allele) "
                 "or -m (minor allele). Exiting program."
              << std::endl;
    return CommandLineStatus::Failure;
  }

  if (const char* w = valueOf(opt, 'w')) {
    double tol = 0.0;
    if (!toFiniteDouble(w, tol)) {
      std::cerr << "Invalid tolerance after -w option (" << clipForMessage(w)
                << "): expected a finite number. Aborting program" << std::endl;
      return CommandLineStatus::Failure;
    }
    // Out-of-range tolerances are clamped with a warning: -w 0.5 gives 0.1, and -w 0 gives 1e-5.
    if (tol < 1e-5) {
      tol = 1e-5;
      std::cerr << "Warning: parameter -w set to too small value. Resetting it to min value of 1e-5" << std::endl;
    } else if (tol > 0.1) {
      tol = 0.1;
      std::cerr << "Warning: parameter -w set to too large value. Resetting it to max value of 0.1" << std::endl;
    }
    o.switches.brentTOL = tol;
  }

  // The limits are whole numbers: a value of another form is refused before any of them is
  // corrected.
  const char* maxSims = valueOf(opt, 'N');
  const char* minLoops = valueOf(opt, 'l');
  const char* maxLoops = valueOf(opt, 'L');
  int values[3] = {0, 0, 0};
  const struct {
    char option;
    const char* value;
    const char* what;
  } limits[] = {{'N', maxSims, "maximum number of simulations"},
                {'l', minLoops, "minimum number of loops"},
                {'L', maxLoops, "maximum number of loops"}};
  // All three are parsed before any of them is corrected, so a malformed -L is refused even when
  // -N would only have been reset.
  for (int k = 0; k < 3; ++k) {
    if (limits[k].value != nullptr && !toInt(limits[k].value, values[k])) {
      std::cerr << "Invalid " << limits[k].what << " after -" << limits[k].option << " option ("
                << clipForMessage(limits[k].value) << "): " << expectedWholeNumber(limits[k].value, INT_MIN, INT_MAX)
                << ". Aborting program" << std::endl;
      return CommandLineStatus::Failure;
    }
  }
  // An absent -N, or one below 1, falls back to -n.
  if (maxSims == nullptr) {
    std::cerr << "Unspecified maximum number of simulation to perform. Setting it to -n option" << std::endl;
    o.maxNumSims = o.numSims;
  } else if (values[0] < 1) {
    std::cerr << "Invalid maximum number of simulation to perform. Setting it to -n option" << std::endl;
    o.maxNumSims = o.numSims;
  } else {
    o.maxNumSims = values[0];
  }
  // -l 0 or a negative -l becomes 10, like an absent one; the message is the same in both cases.
  o.minLoops = minLoops != nullptr ? values[1] : 10;
  if (o.minLoops < 1) {
    std::cerr << "Unspecified number of loops to perform. Setting it to 10" << std::endl;
    o.minLoops = 10;
  }
  // -L has no lower bound of its own; the step below raises it to the minimum. For example, -l 15
  // -L 5 gives 15 and 15, and -l 30 alone gives 30 and 30.
  if (maxLoops != nullptr) {
    o.maxLoops = values[2];
  } else {
    std::cerr << "Unspecified maximum number of loops to perform. Setting it to 20" << std::endl;
    o.maxLoops = 20;
  }
  if (o.maxLoops < o.minLoops) {
    std::cerr << "Maximum number of loops is smaller than minimum number of loops. Setting max to min" << std::endl;
    o.maxLoops = o.minLoops;
  }
  return CommandLineStatus::Proceed;
}

}  // namespace

// words_ owns the strings and ptrs_ points into them, so ptrs_ is rebuilt only after words_ is
// filled, since growing words_ could move them. The list starts with the program name and ends
// with a null pointer, as argv does.
void NewArgs::assign(const char* programName, const std::vector<std::string>& tokens) {
  words_.clear();
  words_.emplace_back(programName ? programName : "");
  words_.insert(words_.end(), tokens.begin(), tokens.end());
  ptrs_.clear();
  for (auto& w : words_) ptrs_.push_back(w.data());
  ptrs_.push_back(nullptr);
}

void registerOptions(AnyOption& opt) {
  for (const auto& entry : OPTIONS) {
    if (entry.hasValue) {
      // hasValue decides between an option that takes a value and a flag.
      opt.setOption(entry.name, entry.c);
    } else {
      opt.setFlag(entry.name, entry.c);
    }
  }
  opt.addUsage("");
  opt.addUsage(LORVANE_VERSION_BANNER);
  opt.addUsage("");
  opt.addUsage("Usage:");
  opt.addUsage("");
  for (const char* line : USAGE_LINES) opt.addUsage(line);
}

int assignNewCmdLine(const my_string& commandLine, int& argc, char**& argv, NewArgs& newArg) {
  std::istringstream in(commandLine.c_str());
  std::vector<std::string> tokens;
  // Tokens are split at white space and nothing else, so a value containing spaces becomes several
  // tokens.
  for (std::string token; in >> token;) tokens.push_back(token);
  // An empty line leaves only the program name in argc and leaves argv unchanged; readRunFile
  // refuses it.
  if (tokens.empty()) {
    argc = 1;
    return 0;
  }
  // argc and argv then point into newArg's storage, which has to outlive every use of them.
  newArg.assign(argv[0], tokens);
  argc = newArg.argc();
  argv = newArg.argv();
  return 1;
}

CommandLineStatus readRunFile(AnyOption& opt, const std::string& currentDir, int& argc, char**& argv,
                              NewArgs& newArg) {
  std::cout << "lvn was launched without any argument: attempting to read file \"" << RUN_FILE << "\""
            << std::endl;
  // Binary mode keeps any "\r" in the text, so readLine removes it the same way on every platform.
  std::ifstream in(RUN_FILE, std::ios::binary);
  if (!in) {
    return refuseWithUsage(opt, std::string("Unable to find file \"") + RUN_FILE + "\" in current directory(" +
                                    currentDir + ")\n");
  }
  // Lines written on Windows end in "\r\n": the "\r" belongs to neither the path nor the options.
  auto readLine = [&in](my_string& line) {
    line.read_line(in);
    while (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1, 1);
  };
  // A file saved with a UTF-8 byte-order mark (as some editors do) starts with it: it is no part of
  // the path.
  char mark[3] = {};
  // When the file is shorter than three bytes or does not start with the mark, clear resets the
  // failed state and seekg rewinds, so the first line is read whole.
  if (!in.read(mark, 3) || std::string_view(mark, 3) != "\xEF\xBB\xBF") {
    in.clear();
    in.seekg(0);
  }
  my_string path;
  my_string commandLine;
  std::cout << "\"" << RUN_FILE << "\" contains" << std::endl;
  // The first line holds the directory and the second holds the options; any lines after them are
  // not read.
  readLine(path);
  std::cout << "   Path: " << path << "\n";
  readLine(commandLine);
  std::cout << "   Command line options: " << commandLine << "\n";
  in.close();

  if (path.is_null()) return refuseWithUsage(opt, std::string("  No path specified in file \"") + RUN_FILE + "\"\n");
  // The directory stays changed for the rest of the process, so relative names in the options, and
  // the outputs, resolve from it.
  if (chdir(path.c_str()) != 0) {
    std::cerr << "\nUnable to find path \n" << clipForMessage(path.c_str()) << " \n specified in file \"" << RUN_FILE << "\"" << std::endl;
    return CommandLineStatus::Failure;
  }
  if (!assignNewCmdLine(commandLine, argc, argv, newArg)) {
    return refuseWithUsage(opt, "No options specified on command line\n");
  }
  return CommandLineStatus::Proceed;
}

CommandLineStatus settleCommandLine(AnyOption& opt, int argc, char** argv, RunOptions& o) {
  using S = CommandLineStatus;
  ProcessSwitches& s = o.switches;

  opt.processCommandArgs(argc, argv);
  // A command line without options shows the usage and fails; help and version succeed below.
  if (!opt.hasOptions()) {
    opt.printUsage();
    return S::Failure;
  }
  // Help and version answer whatever else the command line holds.
  if (flagOf(opt, 'h')) {
    opt.printUsage();
    return S::Success;
  }
  if (flagOf(opt, 'v')) {
    std::cout << LORVANE_VERSION_BANNER << "\n" << std::endl;
    return S::Success;
  }
  // Mistakes are refused before any value is settled, and repeated options are warned about only
  // when there are none.
  if (refuseUnknownArguments(opt) != S::Proceed) return S::Failure;
  warnAboutRepeatedOptions(opt);

  // Input mode and -n come first because later steps read numSims and the input names.
  if (settleInputMode(opt, o) != S::Proceed) return S::Failure;
  if (settleNumSims(opt, o) != S::Proceed) return S::Failure;

  // Either -a or -A alone turns ascertainment on; the two Given switches record which of them
  // came.
  if (const char* a = valueOf(opt, 'a')) {
    if (!toInt(a, s.ascertainedDeme)) {
      std::cerr << "Invalid ascertained deme after -a option (" << clipForMessage(a) << "). Aborting program"
                << std::endl;
      return S::Failure;
    }
    s.SNPascertainment = true;
    s.ascertainedDemeGiven = true;
  }
  if (const char* A = valueOf(opt, 'A')) {
    if (!toInt(A, s.ascertainedSize)) {
      std::cerr << "Invalid number of ascertained chromosomes after -A option (" << clipForMessage(A)
                << "). Aborting program"
                << std::endl;
      return S::Failure;
    }
    s.SNPascertainment = true;
    s.ascertainedSizeGiven = true;
  }
  o.genotypic = flagOf(opt, 'g');
  o.phased = flagOf(opt, 'p');

  if (const char* snps = valueOf(opt, 's')) {
    // DNA-as-SNP output is switched on before the count is checked, but a refused count ends the
    // run.
    s.outputDnaAsSnp = true;
    // A whole number; below 1 every SNP is written, and so it is beyond the int range.
    long long value = 0;
    if (!toWholeNumber(snps, value)) {
      std::cerr << "Invalid number of SNPs to output after -s option (" << clipForMessage(snps)
                << "): expected a whole number (0 for every SNP). Aborting program." << std::endl;
      return S::Failure;
    }
    // For example, -s 0, -s -3 and -s 5000000000 all give 0, meaning every SNP.
    s.maxNumSNPs = value >= 1 && value <= INT_MAX ? static_cast<int>(value) : 0;
  }

  if (flagOf(opt, 'S')) s.printAllSites = true;
  if (flagOf(opt, 'P')) s.computePooledSFS = true;
  o.dadiOutput = flagOf(opt, 'D');
  o.oneFilePerJob = flagOf(opt, 'j');
  if (const char* k = valueOf(opt, 'k')) {
    // A number, truncated; 0 keeps every site in memory; a negative count has no meaning.
    double sites = 0.0;
    // -k 2.9 keeps 2 and -k 1e6 keeps 1000000; -k -0.5 floors to -1 and is refused, and -k 1e12
    // clamps to INT_MAX.
    const bool number = toFiniteDouble(k, sites);
    s.numPolSitesToKeepInMemory = clampToInt(std::floor(sites));
    if (!number || s.numPolSitesToKeepInMemory < 0) {
      std::cerr << "Invalid number of sites to keep in memory after -k option (" << clipForMessage(k)
                << "). Aborting program" << std::endl;
      return S::Failure;
    }
  }
  if (flagOf(opt, 'I')) s.useInfiniteSiteModel = 1;
  // -P is read before -u, so that the pooled spectrum can take precedence over the
  // multidimensional one.
  if (flagOf(opt, 'u') && !s.computePooledSFS) s.isMultiSFS = true;
  if (flagOf(opt, 'u') && s.computePooledSFS) {
    std::cerr << "WARNING: -P computes the pooled spectrum only: -u (multidimensional spectrum) is ignored"
              << std::endl;
  }
  if (flagOf(opt, 'd')) s.compDAF = true;
  if (flagOf(opt, 'm')) s.compMAF = true;
  if (const char* lk = valueOf(opt, 'o')) {
    o.lhoodTableName = lk;
    o.lhoodTableGiven = true;
  }

  // The order matters: batches before the threads they cap; the seed step after -n, whose product
  // with -b it checks; the spectrum check after -j, -b, -d and -m are read; and the table check
  // after the inputs are known.
  settleNumBatches(opt, s);
  if (settleNumThreads(opt, s) != S::Proceed) return S::Failure;
  if (settleOutputsAndSeed(opt, o) != S::Proceed) return S::Failure;
  if (refuseUnservedSpectrumOptions(o) != S::Proceed) return S::Failure;
  if (checkInputFilesExist(o) != S::Proceed) return S::Failure;
  if (checkTableIsNoInput(opt, o) != S::Proceed) return S::Failure;
  if (settleMaximisation(opt, o) != S::Proceed) return S::Failure;

  if (const char* minCount = valueOf(opt, 'C')) {
    // Any finite value is taken, including values below 1 such as 0.5.
    if (!toFiniteDouble(minCount, s.minValidSFSEntry)) {
      std::cerr << "Invalid minimum SFS count after -C option (" << clipForMessage(minCount)
                << "): expected a finite number. Aborting program" << std::endl;
      return S::Failure;
    }
  }
  if (flagOf(opt, '0')) s.includeMonoSites = false;
  return S::Proceed;
}

void applyProcessSwitches(const ProcessSwitches& s) {
  // The switches every batch of a parallel region reads: written before the first region.
  ASSERT_NOT_IN_PARALLEL();
  // Values are copied as settled, with no further checks; s is not kept afterwards.
  TSimSettings::numBatches = s.numBatches;
  TSimSettings::numThreads = s.numThreads;
  TSimSettings::ascertainedDeme = s.ascertainedDeme;
  TSimSettings::ascertainedSize = s.ascertainedSize;
  TSimSettings::numPolSitesToKeepInMemory = s.numPolSitesToKeepInMemory;
  TSimSettings::brentTOL = s.brentTOL;
  TSimSettings::maxNumSNPs = s.maxNumSNPs;
  TSimSettings::useInfiniteSiteModel = s.useInfiniteSiteModel;
  TSimSettings::SNPascertainment = s.SNPascertainment;
  TSimSettings::compDAF = s.compDAF;
  TSimSettings::compMAF = s.compMAF;
  TSimSettings::isMultiSFS = s.isMultiSFS;
  TSimSettings::computePooledSFS = s.computePooledSFS;
  TSimSettings::printAllSites = s.printAllSites;
  TSimSettings::outputTree = s.outputTree;
  setConsoleOutput(s.consoleOutput);
  OUTPUT_VELDRA = s.outputVeldra;
  OUTPUT_DNA_AS_SNP = s.outputDnaAsSnp;
  AFS::includeMonoSites = s.includeMonoSites;
  AFS::minValidSFSEntry = s.minValidSFSEntry;
}
