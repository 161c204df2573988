/*
 * Tests how settleCommandLine, with the options that registerOptions declares, turns a command
 * line into RunOptions. The settle helper writes a one-line parameter file in the temporary
 * directory, prefixes "-i <that file> -n 10" to the words of each case and runs the parse in the
 * same process with standard output and error captured and dropped. The cases check each switch's
 * effect and the defaults, the likelihood table name made from the parameter file, the refusal of
 * an -o name that the run itself reads, and that applyProcessSwitches stops the program when
 * called inside an OpenMP parallel region.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "run/AnyOption.h"
#include "run/commandLine.h"

namespace fs = std::filesystem;

namespace {

// Settles a command line "-i <existing file> -n 10 <extra...>" in-process.
struct Settled {
  // Failure unless the parse let the run go on; options hold what the parse settled.
  CommandLineStatus status;
  RunOptions options;
};

Settled settle(const std::vector<std::string>& extra) {
  // The path is made once, but the file is rewritten on every call so that -i always names an
  // existing file.
  static const fs::path par = fs::temp_directory_path() / "lorvane_cmdline_test.par";
  std::ofstream(par) << "x\n";
  std::vector<std::string> words = {"lorvane", "-i", par.string(), "-n", "10"};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // The argv pointers point into words, which must outlive the parse.
  for (auto& w : words) argv.push_back(w.data());
  AnyOption opt;
  registerOptions(opt);
  // The status starts at Failure so that only what settleCommandLine returns can make it Proceed.
  Settled s{CommandLineStatus::Failure, {}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  s.status = settleCommandLine(opt, static_cast<int>(argv.size()), argv.data(), s.options);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return s;
}

}  // namespace

TEST(CommandLineSwitches, EachOptionSetsItsSwitch) {
  struct Case {
    std::vector<std::string> args;
    bool (*holds)(const RunOptions&);
  };
  // The first case adds nothing and checks every default; the others each check one switch or a
  // small group.
  const std::vector<Case> cases = {
      {{}, [](const RunOptions& o) {
         const ProcessSwitches& s = o.switches;
         return s.numBatches == 12 && s.numThreads == 1 && s.ascertainedDeme == -1 && s.ascertainedSize == 0 &&
                s.numPolSitesToKeepInMemory == 100000 && s.brentTOL == 0.01 && s.maxNumSNPs == 0 &&
                !s.SNPascertainment && !s.compDAF && !s.compMAF && !s.isMultiSFS && !s.computePooledSFS &&
                !s.printAllSites && !s.outputTree && s.consoleOutput && s.outputVeldra && !s.outputDnaAsSnp &&
                s.includeMonoSites && s.minValidSFSEntry == 1.0 && s.useInfiniteSiteModel == 0 && !o.seedGiven &&
                o.numBoot == 0 && !o.genotypic && !o.phased && !o.dadiOutput && !o.oneFilePerJob && o.numSims == 10;
       }},
      {{"-k", "2500.9"}, [](const RunOptions& o) { return o.switches.numPolSitesToKeepInMemory == 2500; }},
      {{"-s", "0"}, [](const RunOptions& o) { return o.switches.outputDnaAsSnp && o.switches.maxNumSNPs == 0; }},
      {{"-s", "-3"}, [](const RunOptions& o) { return o.switches.outputDnaAsSnp && o.switches.maxNumSNPs == 0; }},
      {{"--dnatosnp=2000"}, [](const RunOptions& o) { return o.switches.maxNumSNPs == 2000; }},
      {{"-u", "-P"}, [](const RunOptions& o) { return o.switches.computePooledSFS && !o.switches.isMultiSFS; }},
      {{"-u"}, [](const RunOptions& o) { return o.switches.isMultiSFS; }},
      {{"-dm"}, [](const RunOptions& o) { return o.switches.compDAF && o.switches.compMAF; }},
      {{"-a", "2"}, [](const RunOptions& o) { return o.switches.SNPascertainment && o.switches.ascertainedDeme == 2; }},
      {{"-A", "6"}, [](const RunOptions& o) {
         return o.switches.SNPascertainment && o.switches.ascertainedSize == 6 && o.switches.ascertainedDeme == -1;
       }},
      {{"-S", "-I", "-T", "-x", "-q", "-0"}, [](const RunOptions& o) {
         const ProcessSwitches& s = o.switches;
         return s.printAllSites && s.useInfiniteSiteModel == 1 && s.outputTree && !s.outputVeldra &&
                !s.consoleOutput && !s.includeMonoSites;
       }},
      {{"-C", "0.5"}, [](const RunOptions& o) { return o.switches.minValidSFSEntry == 0.5; }},
      {{"-g", "-p", "-D", "-j", "-b", "3", "-d"}, [](const RunOptions& o) {
         return o.genotypic && o.phased && o.dadiOutput && o.oneFilePerJob && o.numBoot == 3;
       }},
      {{"-w", "1"}, [](const RunOptions& o) { return o.switches.brentTOL == 0.01; }},  // only with -M
      {{"-o", "table.txt"}, [](const RunOptions& o) { return o.lhoodTableName == my_string("table.txt"); }},
      {{"-r", "-12"}, [](const RunOptions& o) { return o.seedGiven && o.seed == 12; }},
      // -i wins over a template, which is then not even checked.
      {{"-t", "absent.tpl", "-e", "absent.est"}, [](const RunOptions& o) { return o.hasParFile && !o.hasTemplate; }},
  };
  for (const auto& c : cases) {
    const Settled s = settle(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // The words of the case are printed with a failure to tell which case broke.
    ASSERT_EQ(s.status, CommandLineStatus::Proceed) << shown;
    EXPECT_TRUE(c.holds(s.options)) << shown;
  }
}

TEST(CommandLineSwitches, DerivedTableNames) {
  const Settled s = settle({});
  const std::string base = (fs::temp_directory_path() / "lorvane_cmdline_test").string();
  // With no -o the table is named after the parameter file without its extension, and that name
  // appears on both sides of the "/".
  EXPECT_EQ(std::string(s.options.lhoodTableName.c_str()), base + "/" + base + ".lhoods");
  EXPECT_TRUE(s.options.hasParFile);
  EXPECT_FALSE(s.options.hasTemplate);
}

namespace {

// Settles the arguments in-process from the current directory; the error stream is returned.
std::string settleHere(std::vector<std::string> words, CommandLineStatus& status) {
  // The program name takes the place of argv[0], so only the case's words are parsed as options.
  words.insert(words.begin(), "lorvane");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  AnyOption opt;
  registerOptions(opt);
  RunOptions options;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  status = settleCommandLine(opt, static_cast<int>(argv.size()), argv.data(), options);
  testing::internal::GetCapturedStdout();
  // Only the error stream is returned; the output stream is captured just to keep it off the test
  // log.
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// -o may not name a file the run reads: the parameter, template, estimation or definition file,
// the parameter file made from the template, or an observed spectrum of the model (in the current
// directory, named after it). Other names go through.
TEST(CommandLineSwitches, LikelihoodTableThatIsAnInputIsRefused) {
  // The current directory is changed to the test's own directory and restored at the end, since
  // the observed spectrum files are looked for there.
  const fs::path previous = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "lorvane_cmdline_o_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  fs::current_path(dir);
  for (const char* name : {"model.par", "model.tpl", "model.est", "model.def"}) std::ofstream(name) << "x\n";
  // A link to the parameter file is refused as the parameter file, so names are compared by the
  // file they reach and not only by their text.
  fs::create_symlink("model.par", "link.txt");
  const std::vector<std::string> plain = {"-i", "model.par", "-n", "10"};
  const std::vector<std::string> withDef = {"-t", "model.tpl", "-f", "model.def", "-n", "10"};
  const std::vector<std::string> withEst = {"-t", "model.tpl", "-e", "model.est", "-E", "2", "-n", "10"};
  struct Case {
    std::vector<std::string> args;
    std::string table;
    const char* kind;  // null: accepted
  };
  // The observed spectrum names refused here are the model's stem followed by "_", then DAFpop,
  // MAFpop or jointDAFpop with digits, or DAFpooled, DSFS or MSFS, optionally with "-asc" and
  // digits, then ".obs", in the current directory; names that break this pattern, sit in another
  // directory, or name a file the command line does not read, such as a definition file without
  // -f, are accepted.
  const std::vector<Case> cases = {
      {plain, "model.par", "parameter file"},
      {plain, "./sub/../model.par", "parameter file"},
      {plain, (dir / "model.par").string(), "parameter file"},
      {plain, "link.txt", "parameter file"},
      {plain, "model_DAFpop0.obs", "observed SFS file"},
      {plain, "model_MAFpop12-asc4.obs", "observed SFS file"},
      {plain, "model_jointDAFpop1_0.obs", "observed SFS file"},
      {plain, "model_DAFpooled.obs", "observed SFS file"},
      {plain, "sub/../model_DSFS.obs", "observed SFS file"},
      {plain, "model_DAFpooled-asc3.obs", "observed SFS file"},
      {withDef, "model.tpl", "template file"},
      {withDef, "model.def", "definition file"},
      {withDef, "model.par", "parameter file made from the template"},
      {withEst, "model.est", "estimation file"},
      {withEst, "model_MSFS.obs", "observed SFS file"},
      // Names the readers never open.
      {plain, "model.lhoods", nullptr},
      {plain, "sub/model_DAFpop0.obs", nullptr},
      {plain, "model_DAFpop0.txt", nullptr},
      {plain, "other_DAFpop0.obs", nullptr},
      {plain, "model_DAFpopx.obs", nullptr},
      {plain, "model_jointDAFpop1_.obs", nullptr},
      {plain, "model_DAFpop0-asc.obs", nullptr},
      {plain, "model_DSFSx.obs", nullptr},
      {plain, "model.obs", nullptr},
      {withEst, "model.def", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-o");
    args.push_back(c.table);
    // The status starts at Proceed so that only the parse can turn it to Failure.
    CommandLineStatus status = CommandLineStatus::Proceed;
    const std::string err = settleHere(args, status);
    if (c.kind == nullptr) {
      EXPECT_EQ(status, CommandLineStatus::Proceed) << c.table << "\n" << err;
      continue;
    }
    EXPECT_EQ(status, CommandLineStatus::Failure) << c.table;
    // The message is looked for rather than matched, since other text may come with it on the
    // error stream.
    EXPECT_NE(err.find("Invalid likelihood table name after -o option (" + c.table + "): it is the " + c.kind),
              std::string::npos)
        << c.table << "\n" << err;
  }
  fs::current_path(previous);
  fs::remove_all(dir);
}

namespace {

// The switches of the command line, applied from every thread of a two-thread region.
void applySwitchesFromParallelRegion() {
#pragma omp parallel num_threads(2)
  {
    // With a single thread the region would run serially and the death below would not be reached
    // through a parallel region.
    if (omp_get_num_threads() < 2) std::abort();  // one thread: no parallel region to catch
    applyProcessSwitches(ProcessSwitches{});
  }
}

}  // namespace

// The command line's switches are the process's: every batch of a parallel region reads them, so
// writing them from inside one stops the program at the writer.
TEST(CommandLineDeathTest, SwitchesAppliedInsideAParallelRegionStopTheProgram) {
#ifdef NDEBUG
  // Without assertions nothing would stop the program, so the test cannot run.
  GTEST_SKIP() << "assertions are compiled out";
#endif
  // The threadsafe style runs the death test in a newly started copy of the test program, which
  // suits a child that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(applySwitchesFromParallelRegion(), "process-wide variable is written inside a parallel region");
}
