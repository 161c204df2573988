// End-to-end runs of the tree files (-T): their bytes for a table of models, whatever the threads,
// the batches and the sites kept in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::dataPar;
using lorvane_test::joined;
using lorvane_test::RunResult;
using lorvane_test::runLorvane;
using lorvane_test::structure;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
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
