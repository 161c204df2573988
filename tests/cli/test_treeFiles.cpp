// End-to-end runs of the tree files (-T): their bytes for a table of models, whatever the threads,
// the batches and the sites kept in memory.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::Child;
using lorvane_test::dataPar;
using lorvane_test::joined;
using lorvane_test::RunResult;
using lorvane_test::runLorvane;
using lorvane_test::startLorvane;
using lorvane_test::structure;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
using lorvane_test::waitFor;
using lorvane_test::with;

namespace {

// 64-bit FNV-1a digest of a text, in hexadecimal.
std::string digest(const std::string& text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The true and mutation trees of every kind of model are the bytes that earlier versions wrote
// (the digests were taken from them, seed 17), on 1 to 8 threads, 1 to 12 batches, with 1 site
// or a million kept in memory: chromosomes with and without recombination, the mutation trees of
// every data type (none for SNP data), ancient and inbred samples, a structure per chromosome, a
// template of two rows (each run a trees block of its own in the files of run 1), and two
// chromosomes of 2 Mb whose texts pass the 1 MB a batch keeps in memory (the rest wait in its
// temporary file, which the data set takes over).
TEST(TreeFiles, SameBytesForEveryModelAndLayout) {
  struct Model {
    const char* what;
    std::string par;
    std::string def;  // a template's definition file: the run is -t m.tpl -f m.def
    std::vector<std::string> options;
    const char* trueDigest;
    const char* mutDigest;  // "" when the run writes no mutation trees
  };
  const std::string oneDeme =
      "// one deme\n1\n// size\n20000\n// sample\n30\n// growth\n0\n// matrices\n0\n// events\n0\n"
      "// chromosomes\n2 0\n" +
      structure({"DNA 2000000 1e-8 1e-8 0.33"}) + "\n";
  const std::vector<Model> models = {
      {"DNA, no recombination", dataPar("4 0", structure({"DNA 200 0 5e-6 0.33"})), "", {"-n", "3"},
       "6275e5624ed1cb13", "92b27c22ed27a2d3"},
      {"DNA, recombining", dataPar("3 0", structure({"DNA 5000 1e-5 5e-6 0.33"})), "", {"-n", "2"},
       "604e769af10d6025", "c389e7c1df39db4a"},
      {"SNP, recombining", dataPar("3 0", structure({"SNP 40 1e-3 0 0.1"})), "", {"-n", "2"}, "4efc09e0ed68200c", ""},
      {"microsatellites, recombining", dataPar("3 0", structure({"MICROSAT 30 1e-3 5e-4 0 0"})), "", {"-n", "2"},
       "ac5707b3df67456c", "23d2915f831162f4"},
      {"standard data, recombining", dataPar("3 0", structure({"STANDARD 30 1e-3 5e-4"})), "", {"-n", "2"},
       "4ed209f33d552a3d", "4dae026c0df9c6b4"},
      {"RFLP, no recombination", dataPar("3 0", structure({"RFLP 5 0 0"})), "", {"-n", "2"}, "ecfed2c51d9d66fc",
       "1e350fe8fa8acc3b"},
      {"every type on one structure, recombining",
       dataPar("3 0", structure({"DNA 500 1e-5 5e-6 0.33", "SNP 8 1e-4 0 0.1", "MICROSAT 5 1e-4 5e-4 0 0",
                                 "STANDARD 5 1e-4 5e-4"})),
       "", {"-n", "2"}, "8c700eb84863667f", "7ac845aefc02d001"},
      {"ancient and inbred samples, recombining",
       dataPar("3 0", structure({"DNA 3000 1e-5 5e-6 0.33"}), "6 300\n4 0 0.5"), "", {"-n", "2"},
       "769b6b62338972f4", "cc6e5c5465a1f9be"},
      {"a structure per chromosome",
       dataPar("3 1", structure({"DNA 200 0 5e-6 0.33"}) + "\n" + structure({"MICROSAT 5 1e-3 5e-4 0 0"}) + "\n" +
                          structure({"SNP 8 1e-3 0 0.1"})),
       "", {"-n", "2"}, "5973498ec56adfef", "f453b24d2091199f"},
      {"template of two rows",
       "// two demes\n2\n// sizes\nNPOP1\nNPOP2\n// samples\n6\n4\n// growth\n0\n0\n// matrices\n0\n// events\n1\n"
       "TDIV 1 0 1 1 0 0\n// chromosomes\n2 0\n" +
           structure({"DNA 2000 2e-5 2e-6 0.33"}) + "\n",
       "NPOP1\tNPOP2\tTDIV\n1000\t2000\t500\n3000\t1000\t2000\n", {"-n", "2"}, "658279247c2ea0c7",
       "295ff82859c4cc61"},
      {"two chromosomes of 2 Mb, past the memory of a batch", oneDeme, "", {"-n", "1", "-x"}, "6233b03b8dc28dc2",
       "793d29c8376d0fc9"},
  };
  const std::vector<std::vector<std::string>> layouts = {{"-c", "1"},           {"-c", "8"},
                                                         {"-c", "8", "-k", "1"}, {"-B", "1", "-k", "1"},
                                                         {"-B", "5", "-c", "3"}, {"-k", "1000000"}};
  for (const Model& m : models) {
    SCOPED_TRACE(m.what);
    std::string trueTrees, mutTrees;
    for (const auto& layout : layouts) {
      TempDir dir;
      std::vector<std::string> args;
      if (m.def.empty()) {
        dir.write("m.par", m.par);
        args = {"-i", "m.par"};
      } else {
        dir.write("m.tpl", m.par);
        dir.write("m.def", m.def);
        args = {"-t", "m.tpl", "-f", "m.def"};
      }
      args = with(with(with(args, {"-r", "17", "-q", "-T"}), m.options), layout);
      const RunResult r = runLorvane(dir.path(), args);
      ASSERT_EQ(r.status, 0) << joined(args) << "\n" << r.err;
      EXPECT_TRUE(temporaries(dir.path()).empty()) << joined(args);
      const std::string t = dir.read("m/m_1_true_trees.trees");
      const std::string u = dir.read("m/m_1_mut_trees.trees");
      if (trueTrees.empty()) {
        trueTrees = t;
        mutTrees = u;
        EXPECT_EQ(digest(t), m.trueDigest);
        EXPECT_EQ(u.empty() ? "" : digest(u), m.mutDigest);
        EXPECT_EQ(dir.exists("m/m_1_mut_trees.trees"), *m.mutDigest != '\0');
        continue;
      }
      EXPECT_TRUE(t == trueTrees) << joined(args);
      EXPECT_TRUE(u == mutTrees) << joined(args);
    }
  }
}

// Whatever fails in a data set after its trees went to the tree files (a tree file that cannot
// grow, at three points of the run; a temporary file of walks that cannot be read back, or that
// holds a step of unknown code; the batch list), the run ends with status 1 and one message
// naming the file and the system's reason, "Exiting program." once, and every tree file holds
// exactly the bytes of an unfailed run up to the first data set not listed, then "end;": the trees
// of the listed data sets, each whole. One deme of 20000 gene copies, 30 sampled, and two
// recombining chromosomes of 2 Mb in two batches: about 2.5 MB of true trees per data set, each
// batch past the 1 MB of walks it keeps in memory (the rest in its temporary file).
TEST(TreeFiles, HoldTheListedDataSetsWholeWhateverFails) {
  const std::string par = "// one deme\n1\n// size\n20000\n// sample\n30\n// growth\n0\n// matrices\n0\n"
                          "// events\n0\n// chromosomes\n2 0\n" +
                          structure({"DNA 2000000 1e-8 1e-9 0.33"}) + "\n";
  const std::vector<std::string> args = {"-i", "m.par", "-n", "3", "-r", "5", "-q", "-T", "-B", "2", "-c", "2"};
  const char* const treeFiles[] = {"m/m_1_true_trees.trees", "m/m_1_mut_trees.trees"};
  TempDir whole;
  whole.write("m.par", par);
  const RunResult r = runLorvane(whole.path(), args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Where data set k (from 1) begins in each file, and where its block ends (k = 4).
  std::vector<std::size_t> starts[2];
  for (int f = 0; f < 2; ++f) {
    const std::string text = whole.read(treeFiles[f]);
    for (int k = 1; k <= 3; ++k) {
      starts[f].push_back(text.find(std::string("\ttree ") + (f == 0 ? "NumGen" : "NumMut") + "_tree_" +
                                    std::to_string(k) + "_"));
      ASSERT_NE(starts[f].back(), std::string::npos) << k;
    }
    starts[f].push_back(text.rfind("end;\n"));
  }
  const std::string trueFailure = "Unable to write the true tree file \"m/m_1_true_trees.trees\": File too large\n";
  const struct {
    const char* what;
    unsigned long sizeLimit;  // no file may grow beyond it; 0: none
    const char* link;         // made a link to `target` before the run
    const char* target;
    std::string message;      // said once, from the start of a line
    int listed;               // data sets the batch list keeps
  } cases[] = {
      {"the true-tree file cannot grow in data set 1", (starts[0][0] + starts[0][1]) / 2, nullptr, nullptr,
       trueFailure, 0},
      {"the true-tree file cannot grow in data set 2", (starts[0][1] + starts[0][2]) / 2, nullptr, nullptr,
       trueFailure, 1},
      {"the true-tree file cannot grow in data set 3", (starts[0][2] + starts[0][3]) / 2, nullptr, nullptr,
       trueFailure, 2},
      {"a temporary file of walks that reads back nothing", 0, "m/garbage2_trees.tmp", "/dev/null",
       "Unable to read the temporary file of tree walks \"m/garbage2_trees.tmp\": 0 of the ", 0},
      {"a temporary file of walks that reads back zeros", 0, "m/garbage2_trees.tmp", "/dev/zero",
       "Unable to make the trees of data set 1: the walk of its tree ", 0},
      {"a full batch list", 0, "m/m_1.vlb", "/dev/full",
       "Unable to write the batch list \"m/m_1.vlb\": No space left on device\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("m.par", par);
    if (c.link) {
      std::filesystem::create_directories(dir.path() / "m");
      std::filesystem::create_symlink(c.target, dir.path() / c.link);
    }
    const Child child = startLorvane(dir.path(), args, c.sizeLimit);
    const int status = waitFor(child, 120);
    const std::string err = dir.read(".child_stderr");
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(count("\n" + err, "\n" + c.message), 1) << err;
    EXPECT_EQ(count(err, "Unable to"), 1) << err;
    EXPECT_EQ(count(err, "Exiting program."), 1) << err;
    for (int f = 0; f < 2; ++f) {
      const std::string expected =
          whole.read(treeFiles[f]).substr(0, starts[f][static_cast<std::size_t>(c.listed)]) + "end;\n";
      EXPECT_TRUE(dir.read(treeFiles[f]) == expected)
          << treeFiles[f] << ": " << dir.read(treeFiles[f]).size() << " bytes, " << expected.size() << " expected";
    }
    std::string listed;
    for (int k = 1; k <= 3; ++k) {
      const std::string name = "m/m_1_" + std::to_string(k) + ".vlp";
      if (k <= c.listed) listed += name + "\n";
      EXPECT_EQ(dir.exists(name), k <= c.listed) << name;
      if (k <= c.listed) {
        EXPECT_TRUE(dir.read(name) == whole.read(name)) << name;
      }
    }
    // (A link to /dev/full is not read: it never ends.)
    if (!c.link || std::string(c.link) != "m/m_1.vlb") {
      EXPECT_EQ(dir.read("m/m_1.vlb"), listed);
    }
    const std::vector<std::string> left = temporaries(dir.path());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}
