#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/AnyOption.h"
#include "run/commandLine.h"

namespace fs = std::filesystem;

namespace {

// Settles a command line "-i <existing file> -n 10 <extra...>" in-process.
struct Settled {
  CommandLineStatus status;
  RunOptions options;
};

Settled settle(const std::vector<std::string>& extra) {
  static const fs::path par = fs::temp_directory_path() / "lorvane_cmdline_test.par";
  std::ofstream(par) << "x\n";
  std::vector<std::string> words = {"lorvane", "-i", par.string(), "-n", "10"};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  AnyOption opt;
  registerOptions(opt);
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
      {{"-g", "-p", "-D", "-j", "-b", "3"}, [](const RunOptions& o) {
         return o.genotypic && o.phased && o.dadiOutput && o.oneFilePerJob && o.numBoot == 3;
       }},
      {{"-w", "1"}, [](const RunOptions& o) { return o.switches.brentTOL == 0.01; }},  // only with -M
      {{"-o", "table.txt"}, [](const RunOptions& o) { return o.lhoodTableName == "table.txt"; }},
      {{"-r", "-12"}, [](const RunOptions& o) { return o.seedGiven && o.seed == 12; }},
      // -i wins over a template, which is then not even checked.
      {{"-t", "absent.tpl", "-e", "absent.est"}, [](const RunOptions& o) { return o.hasParFile && !o.hasTemplate; }},
  };
  for (const auto& c : cases) {
    const Settled s = settle(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    ASSERT_EQ(s.status, CommandLineStatus::Proceed) << shown;
    EXPECT_TRUE(c.holds(s.options)) << shown;
  }
}

TEST(CommandLineSwitches, DerivedTableNames) {
  const Settled s = settle({});
  const std::string base = (fs::temp_directory_path() / "lorvane_cmdline_test").string();
  EXPECT_EQ(std::string(s.options.lhoodTableName.c_str()), base + "/" + base + ".lhoods");
  EXPECT_TRUE(s.options.hasParFile);
  EXPECT_FALSE(s.options.hasTemplate);
}
