/*
 * Exercises the main simulation run through the built program with -i parameter files. It covers
 * the batch and thread counts announced, SNP ascertainment the model cannot serve, unreadable
 * input, outputs that cannot be created, recombining chromosomes, the files a FREQ run opens and
 * an oversized multidimensional spectrum. Most tests copy every example file into a fresh TempDir
 * and run with a fixed seed and -q. They then check the status, stderr and stdout. Refusal tests
 * also require that "is building" never appears on stdout, so the program must stop before any
 * genealogy is simulated.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;

namespace fs = std::filesystem;

namespace {

// A temporary directory holding copies of the example input files.
void copyExamples(const TempDir& dir) {
  // copy_file with default options fails if the target already exists, so each call needs a fresh
  // directory.
  for (const auto& entry : fs::directory_iterator(LORVANE_EXAMPLES_DIR)) {
    fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  }
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test comes first so the unsigned subtraction cannot wrap when tail is longer than
  // text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(RunLoop, BatchesAndThreadsInForceAreAnnounced) {
  struct Case {
    std::vector<std::string> extra;
    std::string line;
  };
  // Worked cases: the default is 12 batches on 1 thread, and -B 4 -c 8 cuts the threads to the 4
  // batches. -c 0 takes the 5 threads of OMP_NUM_THREADS, while a negative -c gives 1. -B 0 or a
  // negative -B gives 1 batch, -B 250 -c 100 gives 100 of each, and an unreadable -B keeps 12.
  const std::vector<Case> cases = {
      {{}, "using 12 batches and 1 threads.\n\n"},
      {{"-B", "4", "-c", "8"}, "using 4 batches and 4 threads.\n\n"},
      {{"-c", "8"}, "using 12 batches and 8 threads.\n\n"},
      // -c 0: the team OpenMP starts (OMP_NUM_THREADS below), at most one thread per batch.
      {{"-c", "0"}, "using 12 batches and 5 threads.\n\n"},
      {{"-c", "0", "-B", "3"}, "using 3 batches and 3 threads.\n\n"},
      {{"-c", "-3"}, "using 12 batches and 1 threads.\n\n"},
      {{"-B", "0", "-c", "2"}, "using 1 batches and 1 threads.\n\n"},
      {{"-B", "-5"}, "using 1 batches and 1 threads.\n\n"},
      {{"-B", "250", "-c", "100"}, "using 100 batches and 100 threads.\n\n"},
      {{"-B", "x"}, "using 12 batches and 1 threads.\n\n"},
  };
  // Set before the loop so every child run inherits a team of 5; the third argument overwrites any
  // value already in the environment.
  ASSERT_EQ(setenv("OMP_NUM_THREADS", "5", 1), 0);
  for (const auto& c : cases) {
    TempDir dir;
    copyExamples(dir);
    // The extra options are appended after this fixed base of 3 simulations with seed 5.
    std::vector<std::string> args = {"-i", "one_deme_dna.par", "-n", "3", "-r", "5", "-q"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = runLorvane(dir.path(), args);
    // -q leaves the seed line and the start of the simulations on the console.
    EXPECT_NE(r.out.find("\nRandom generator seed : 5\n"), std::string::npos) << joined(args) << r.out;
    // "3 genealogies" follows from -n 3; the batches-and-threads line must come straight after the
    // chromosome count.
    EXPECT_NE(r.out.find("\nlorvane1 is building 3 genealogies ...\n\nSimulating 1 independent chromosomes " + c.line),
              std::string::npos)
        << joined(args) << "\n" << r.out;
  }
}

TEST(RunLoop, AscertainmentTheModelCannotServeIsRefusedAfterReading) {
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  // The expected messages report 20 sampled gene copies in deme 0, so -a accepts only 0 and -A
  // must lie between 2 and 20. Each of -a and -A is refused without the other.
  const std::vector<Case> cases = {
      {{"-a", "1"}, "Invalid ascertained deme (1): give -a a deme from 0 to 0. Exiting program.\n"},
      {{"-a", "-2"}, "Invalid ascertained deme (-2): give -a a deme from 0 to 0. Exiting program.\n"},
      {{"-A", "4"},
       "SNP ascertainment (-A) needs the ascertained deme: -a is missing (a deme from 0 to 0). Exiting program.\n"},
      {{"-a", "0", "-A", "21"},
       "Invalid number of ascertained chromosomes (-A 21): deme 0 has 20 sampled gene copies. Exiting program.\n"},
      {{"-a", "0", "-A", "-1"},
       "Invalid number of ascertained chromosomes (-A -1): deme 0 has 20 sampled gene copies. Exiting program.\n"},
      {{"-a", "0"},
       "SNP ascertainment (-a) needs the number of ascertained gene copies: -A is missing (at least 2, at most the 20 "
       "gene copies of deme 0). Exiting program.\n"},
      {{"-a", "0", "-A", "0"},
       "Invalid number of ascertained chromosomes (-A 0): SNP ascertainment needs a panel of at least 2 gene copies. "
       "Exiting program.\n"},
      {{"-a", "0", "-A", "1"},
       "Invalid number of ascertained chromosomes (-A 1): SNP ascertainment needs a panel of at least 2 gene copies. "
       "Exiting program.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    copyExamples(dir);
    std::vector<std::string> args = {"-i", "one_deme_dna.par", "-n", "3", "-r", "5", "-q"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 1) << joined(args);
    EXPECT_EQ(r.err, c.err) << joined(args);
    // The model was read, since the messages quote its sample, yet no genealogy was built.
    EXPECT_EQ(r.out.find("is building"), std::string::npos) << joined(args);
  }
}

TEST(RunLoop, AscertainmentOfOtherDataTypesIsSwitchedOffWithAWarning) {
  TempDir dir;
  copyExamples(dir);
  // -a 7 names no deme here, yet the run only warns and goes on, because the data are
  // microsatellites.
  const auto r = runLorvane(dir.path(), {"-i", "three_demes_ancient_microsat.par", "-n", "2", "-a", "7", "-q"});
  // The warning must be the very start of stderr.
  EXPECT_EQ(r.err.rfind("\nImpossible to generate ascertained data for non-SNP or non-DNA data types\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.out.find("is building 6 genealogies"), std::string::npos) << r.out;
}

TEST(RunLoop, UnreadableParameterFileEndsTheProgram) {
  TempDir dir;
  // A parameter file holding one comment line is enough to fail the read.
  dir.write("broken.par", "// one line only\n");
  const auto r = runLorvane(dir.path(), {"-i", "broken.par", "-n", "3", "-r", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(endsWith(r.err, "Unable to read input files. Exit program.\n")) << r.err;
  EXPECT_EQ(r.out.find("is building"), std::string::npos);
}

// A data run whose second chromosome structure recombines simulates every data set: each project
// file is listed and states the recombinations of the recombining chromosome only, and no
// temporary directory is left.
TEST(RunLoop, RecombiningChromosomesAreSimulated) {
  // Structure 2 has a recombination rate of 1e-4 where structure 1 has 0, so only chromosome 2
  // recombines.
  const std::string par =
      "// one deme\n1\n// size\n1000\n// sample\n6\n// growth\n0\n// matrices\n0\n// events\n0\n"
      "// chromosomes: the second has its own structure\n2 1\n// structure 1\n1\n// block\nDNA 100 0 1e-6 0.33\n"
      "// structure 2\n1\n// block\nDNA 100 1e-4 1e-6 0.33\n";
  // The same check runs under three option sets: none, -T, and -d -s 0 -k 1 -c 2.
  const std::vector<std::vector<std::string>> extras = {{}, {"-T"}, {"-d", "-s", "0", "-k", "1", "-c", "2"}};
  for (const auto& extra : extras) {
    TempDir dir;
    dir.write("rec.par", par);
    std::vector<std::string> args = {"-i", "rec.par", "-n", "2", "-q", "-r", "9"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 0) << joined(args) << "\n" << r.err;
    // With -n 2 the .vlb file lists one project file per data set, in order.
    EXPECT_EQ(dir.read("rec/rec_1.vlb"), "rec/rec_1_1.vlp\nrec/rec_1_2.vlp\n") << joined(args);
    for (const char* name : {"rec/rec_1_1.vlp", "rec/rec_1_2.vlp"}) {
      const std::string project = dir.read(name);
      EXPECT_NE(project.find("#Positions of recombination events: \n# Chromosome 2\n#\t"), std::string::npos)
          << joined(args) << "\n" << project;
      // Chromosome 1 never recombines, so it gets no section.
      EXPECT_EQ(project.find("# Chromosome 1\n"), std::string::npos) << joined(args);
    }
    for (const auto& entry : fs::directory_iterator(dir.path() / "rec")) {
      const std::string name = entry.path().filename().string();
      // No leftover entry whose name starts with "garbage".
      EXPECT_EQ(name.rfind("garbage", 0), std::string::npos) << name;
    }
  }
}

TEST(RunLoop, FreqRunsOpenTheMrcaFileAndTheLikelihoodTableDirectory) {
  TempDir dir;
  copyExamples(dir);
  // The model sits in a subdirectory so that its path takes part in the output names.
  fs::create_directories(dir.path() / "input");
  fs::copy_file(dir.path() / "two_demes_split_freq.par", dir.path() / "input" / "split.par");
  // The status is not checked; only the files the run opens matter here.
  runLorvane(dir.path(), {"-i", "input/split.par", "-n", "2", "-q"});
  EXPECT_TRUE(dir.exists("MRCAs.txt"));
  // The MRCA file is created even though this run writes nothing into it.
  EXPECT_EQ(dir.read("MRCAs.txt"), "");
  // The table is named input/split/input/split.lhoods: every directory above it is made.
  EXPECT_TRUE(fs::is_directory(dir.path() / "input" / "split" / "input"));
}

TEST(RunLoop, OutputsThatCannotBeCreatedEndWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string blocker;  // made a directory so that the file of that name cannot be created
    std::string err;
  };
  // Each blocker stands where one output file goes: the seed file, the MRCA file of a FREQ run,
  // and the first .vlb file inside the output directory.
  const std::vector<Case> cases = {
      {{"-i", "one_deme_dna.par", "-n", "2", "-q"}, "seed.txt",
       "Unable to write file \"seed.txt\" in the current directory: Is a directory. Exiting program.\n"},
      {{"-i", "two_demes_split_freq.par", "-n", "2", "-q"}, "MRCAs.txt",
       "Unable to create file \"MRCAs.txt\" in the current directory. Exiting program.\n"},
      {{"-i", "one_deme_dna.par", "-n", "2", "-q"}, "one_deme_dna/one_deme_dna_1.vlb",
       "Unable to create file \"one_deme_dna/one_deme_dna_1.vlb\". Exiting program.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    copyExamples(dir);
    // create_directories also makes the parent one_deme_dna directory for the third case.
    fs::create_directories(dir.path() / c.blocker);
    const auto r = runLorvane(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.blocker;
    EXPECT_EQ(r.err, c.err) << c.blocker;
    EXPECT_EQ(r.out.find("is building"), std::string::npos) << c.blocker;
  }
}

TEST(RunLoop, RefusedMultidimensionalLayoutEndsTheProgram) {
  TempDir dir;
  // 101 x 101 x 101 cells: more than a multidimensional spectrum may hold.
  dir.write("big.par",
            "// three demes of 100 sampled gene copies\n3\n// sizes\n1000\n1000\n1000\n// samples\n100\n100\n100\n"
            "// growth\n0\n0\n0\n// matrices\n0\n// events\n0\n// chromosomes\n1 0\n// blocks\n1\n"
            "// block\nFREQ 1 0 2e-8\n");
  // With -d -u the three demes of 100 copies need a multidimensional spectrum that is refused.
  const auto r = runLorvane(dir.path(), {"-i", "big.par", "-n", "2", "-d", "-u", "-q"});
  EXPECT_EQ(r.status, 1);
  // Only the message's ending is fixed.
  EXPECT_TRUE(endsWith(r.err, "Exiting program!\n")) << r.err;
  EXPECT_EQ(r.out.find("is building"), std::string::npos);

  // Pooled spectra take precedence over -u and stay small.
  const auto pooled = runLorvane(dir.path(), {"-i", "big.par", "-n", "2", "-d", "-u", "-P", "-q"});
  // Only the absence of the refusal message is checked, not the exit status.
  EXPECT_EQ(pooled.err.find("Exiting program!"), std::string::npos) << pooled.err;
}
