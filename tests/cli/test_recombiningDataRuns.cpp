// End-to-end runs of simulated data sets along recombining chromosomes: outputs that do not depend
// on threads, batches or the memory cap for every data type, tree files that list every distinct
// marginal tree once where it starts, recombination headers, and the console lines of each
// chromosome kept together.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::joined;
using lorvane_test::lines;
using lorvane_test::outputFiles;
using lorvane_test::RunResult;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
using lorvane_test::with;

namespace {

// Two demes of 10000 and 5000 gene copies exchanging migrants, 6 and 4 sampled, with the given
// chromosome line ("5 0": five chromosomes of one structure) and structures (their block lines,
// one list per structure).
std::string recPar(const std::string& chromosomes, const std::vector<std::vector<std::string>>& structures) {
  std::string par = "// two demes\n2\n// sizes\n10000\n5000\n// samples\n6\n4\n// growth\n0\n0\n// matrices\n1\n"
                    "// matrix\n0 0.001\n0.001 0\n// events\n0\n// chromosomes\n" + chromosomes + "\n";
  for (const auto& blocks : structures) {
    par += "// blocks\n" + std::to_string(blocks.size()) + "\n// block lines: type, markers, recombination rate, ...\n";
    for (const std::string& line : blocks) par += line + "\n";
  }
  return par;
}

// Block lines whose recombination rates give a few to some tens of recombinations per chromosome.
const std::string kDNA = "DNA 400 1e-6 5e-6 0.33";
const std::string kSNP = "SNP 10 1e-4 0 0.1";
const std::string kMicrosat = "MICROSAT 5 1e-4 5e-4 0 0";
const std::string kStandard = "STANDARD 5 1e-4 5e-4";

// The recombination header of a project file: the stated total and the listed positions by
// chromosome (from 1).
struct RecHeader {
  long total = -1;
  std::map<int, std::vector<long>> positions;
  long listed() const {
    long n = 0;
    for (const auto& [c, p] : positions) n += static_cast<long>(p.size());
    return n;
  }
};

RecHeader recHeader(const std::string& project) {
  RecHeader h;
  const std::vector<std::string> text = lines(project);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string totalTag = "#Total number of recombination events: ";
    if (text[i].rfind(totalTag, 0) == 0) h.total = std::stol(text[i].substr(totalTag.size()));
    const std::string chromTag = "# Chromosome ";
    if (text[i].rfind(chromTag, 0) == 0 && i + 1 < text.size() && text[i + 1].rfind("#\t", 0) == 0) {
      std::vector<long>& list = h.positions[std::stoi(text[i].substr(chromTag.size()))];
      std::istringstream in(text[i + 1].substr(2));
      for (std::string item; std::getline(in, item, ',');) list.push_back(std::stol(item));
    }
  }
  return h;
}

// One tree line of a tree file.
struct TreeLine {
  int simulation;
  int number;
  long position;
  std::string text;
};

// The tree lines of a tree file whose names are of the given kind ("NumGen", "NumMut"):
// "\ttree <kind>_tree_<simulation>_<number>_pos_<position> = [&U] <text>".
std::vector<TreeLine> treeLines(const std::string& file, const std::string& kind) {
  std::vector<TreeLine> trees;
  const std::string start = "\ttree " + kind + "_tree_";
  for (const std::string& line : lines(file)) {
    if (line.rfind(start, 0) != 0) continue;
    TreeLine t;
    char pos[5] = {};
    std::size_t textAt = 0;
    const int read = std::sscanf(line.c_str() + start.size(), "%d_%d_%4[pos]_%ld = [&U] %zn", &t.simulation, &t.number,
                                 pos, &t.position, &textAt);
    EXPECT_EQ(read, 4) << line;
    EXPECT_EQ(std::string(pos), "pos") << line;
    t.text = line.substr(start.size() + textAt);
    EXPECT_EQ(t.text.back(), ';') << line;
    trees.push_back(t);
  }
  return trees;
}

// The locus of a console line "MRCA time on tree at locus <p>: <T>\t(<r> recs)"; -1 for any other
// line.
long markerLineLocus(const std::string& line) {
  long locus = -1, mrca = -1;
  int recs = -1, end = 0;
  const int read = std::sscanf(line.c_str(), "MRCA time on tree at locus %ld: %ld\t(%d recs)%n", &locus, &mrca,
                               &recs, &end);
  return read == 3 && static_cast<std::size_t>(end) == line.size() && mrca >= 0 && recs >= 0 ? locus : -1;
}

}  // namespace

// The same seed gives byte-identical project files, batch lists, spectra, likelihood tables and
// tree files whatever the thread count (-c), the batch count (-B) and the number of sites kept in
// memory before the temporary files take over (-k), for recombining chromosomes of every data
// type.
TEST(RecombiningDataRuns, OutputsDoNotDependOnThreadsBatchesOrMemoryCap) {
  struct Model {
    const char* what;
    std::string par;
    std::vector<std::string> options;
  };
  const std::vector<Model> models = {
      {"DNA as SNPs, spectra with bootstraps, trees", recPar("5 0", {{kDNA}}),
       {"-d", "-m", "-s", "0", "-b", "2", "-T"}},
      {"DNA, infinite sites, ascertained, every site", recPar("4 0", {{kDNA}}),
       {"-I", "-a", "0", "-A", "3", "-d", "-s", "0", "-S"}},
      {"SNP, genotypic, trees", recPar("5 0", {{kSNP}}), {"-d", "-m", "-g", "-T"}},
      {"SNP counts under infinite sites, pooled spectra", recPar("5 0", {{"SNP 20 1e-4 5e-5 0.1"}}),
       {"-I", "-d", "-P"}},
      {"microsatellites, genotypic, trees", recPar("5 0", {{kMicrosat}}), {"-g", "-T"}},
      {"standard data, every site", recPar("5 0", {{kStandard}}), {"-S"}},
      {"every type on one structure, trees", recPar("4 0", {{kDNA, kSNP, kMicrosat, kStandard}}), {"-S", "-T"}},
      {"a structure per chromosome, one without recombination", recPar("3 1", {{kDNA}, {"MICROSAT 5 0 5e-4 0 0"},
                                                                               {kSNP, kDNA}}),
       {"-T"}},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.what);
    auto reference = lorvane_test::outputsOfEveryLayout(m.par, m.options);
    ASSERT_EQ(reference.count("m_1_3.vlp"), 1u);
    EXPECT_EQ(reference["m_1.vlb"], "m/m_1_1.vlp\nm/m_1_2.vlp\nm/m_1_3.vlp\n");
    // The chromosomes recombined (the header of a project file with every site, -S, has no
    // site or recombination lines).
    const bool everySite = std::find(m.options.begin(), m.options.end(), "-S") != m.options.end();
    if (!everySite) {
      EXPECT_GT(recHeader(reference["m_1_1.vlp"]).total, 0) << reference["m_1_1.vlp"];
    }
  }
}

// -T along recombining chromosomes: per data set and chromosome (in chromosome order) the trees
// start at position 0 and then only at recombination positions of that chromosome, strictly
// increasing, and each differs from the tree before it; the mutation-tree file names the same
// trees. The project file's total of recombination events is the number of positions it lists.
TEST(RecombiningDataRuns, TreeFilesListEveryDistinctTreeOnceWhereItStarts) {
  TempDir dir;
  const int numChroms = 4;
  const int numSets = 2;
  dir.write("m.par", recPar("4 0", {{kDNA, kSNP, kMicrosat}}));
  const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "2", "-r", "5", "-q", "-T", "-c", "4", "-B", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<TreeLine> trueTrees = treeLines(dir.read("m/m_1_true_trees.trees"), "NumGen");
  const std::vector<TreeLine> mutTrees = treeLines(dir.read("m/m_1_mut_trees.trees"), "NumMut");
  ASSERT_EQ(trueTrees.size(), mutTrees.size());
  long recombinations = 0;
  std::size_t t = 0;
  for (int sim = 1; sim <= numSets; ++sim) {
    SCOPED_TRACE("data set " + std::to_string(sim));
    const RecHeader header = recHeader(dir.read("m/m_1_" + std::to_string(sim) + ".vlp"));
    EXPECT_EQ(header.total, header.listed());
    recombinations += header.total;
    int chrom = 0;  // from 1, as the header numbers them
    for (; t < trueTrees.size() && trueTrees[t].simulation == sim; ++t) {
      const TreeLine& tree = trueTrees[t];
      EXPECT_EQ(tree.number, static_cast<int>(t) + 1);
      EXPECT_EQ(mutTrees[t].simulation, sim);
      EXPECT_EQ(mutTrees[t].number, tree.number);
      EXPECT_EQ(mutTrees[t].position, tree.position);
      if (tree.position == 0) {
        ++chrom;
        continue;
      }
      ASSERT_GE(chrom, 1);
      EXPECT_GT(tree.position, trueTrees[t - 1].position);
      EXPECT_NE(tree.text, trueTrees[t - 1].text) << "tree " << tree.number;
      const auto listed = header.positions.find(chrom);
      ASSERT_NE(listed, header.positions.end()) << "chromosome " << chrom;
      EXPECT_NE(std::find(listed->second.begin(), listed->second.end(), tree.position), listed->second.end())
          << "tree " << tree.number << " starts at " << tree.position << " where nothing recombined";
    }
    EXPECT_EQ(chrom, numChroms);
  }
  EXPECT_EQ(t, trueTrees.size());
  EXPECT_GT(trueTrees.size(), static_cast<std::size_t>(numSets * numChroms * 3));
  EXPECT_GT(recombinations, numSets * numChroms * 3);
}

// The mutation trees count every mutation laid on their tree, also on the stretches after a
// recombination that left the tree as it was: under the infinite-sites model (-I) every mutation
// of a DNA block makes one polymorphic site, so the counts of a data set's mutation trees add up
// to its polymorphic sites. The same holds for several DNA blocks and for STANDARD and
// MICROSAT markers, whose counts add up over the markers of their tree.
TEST(RecombiningDataRuns, MutationTreesCountEveryMutationOfTheirStretch) {
  // Sum of the branch labels of a Newick text: the numbers after ':'.
  auto labelSum = [](const std::string& text) {
    long sum = 0;
    for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
      sum += std::stol(text.substr(at + 1));
    }
    return sum;
  };
  auto polymorphicSites = [](const std::string& project) {
    const std::string tag = "#Total number of polymorphic sites: ";
    for (const std::string& line : lines(project)) {
      if (line.rfind(tag, 0) == 0) return std::stol(line.substr(tag.size()));
    }
    return -1L;
  };
  long unchangedTrees = 0;
  for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    TempDir dir;
    // Three copies: many recombinations leave their tree as it was.
    dir.write("m.par", "//\n1\n//\n1000\n//\n3\n//\n0\n//\n0\n//\n0\n//\n1 0\n//\n2\n//\n"
                       "DNA 20 1e-4 1e-4 0.33\nDNA 20 1e-4 1e-4 0.33\n");
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "3", "-r", seed, "-q", "-T", "-I"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<TreeLine> mutTrees = treeLines(dir.read("m/m_1_mut_trees.trees"), "NumMut");
    for (int sim = 1; sim <= 3; ++sim) {
      const std::string project = dir.read("m/m_1_" + std::to_string(sim) + ".vlp");
      long counted = 0;
      for (const TreeLine& tree : mutTrees) {
        if (tree.simulation == sim) counted += labelSum(tree.text);
      }
      EXPECT_EQ(counted, polymorphicSites(project)) << "data set " << sim;
      const RecHeader header = recHeader(project);
      long trees = 0;
      for (const TreeLine& tree : mutTrees) trees += tree.simulation == sim;
      unchangedTrees += header.total - (trees - 1);
    }
  }
  EXPECT_GT(unchangedTrees, 0) << "some recombination left its tree as it was";

  // Microsatellite and standard markers, one tree per chromosome: a branch's label counts the
  // mutations of every marker.
  TempDir dir;
  dir.write("m.par", "//\n1\n//\n1000\n//\n2\n//\n0\n//\n0\n//\n0\n//\n1 0\n//\n1\n//\n"
                     "STANDARD 30 0 1e-2\n");
  const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-r", "3", "-q", "-T"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<TreeLine> mutTrees = treeLines(dir.read("m/m_1_mut_trees.trees"), "NumMut");
  ASSERT_EQ(mutTrees.size(), 1u);
  // A standard state counts the mutations above its copy: with two copies, the sum over the
  // markers of both states is the number of mutations on the two branches.
  long states = 0;
  for (const std::string& line : lines(dir.read("m/m_1_1.vlp"))) {
    if (line.rfind("1_", 0) != 0) continue;
    std::istringstream in(line.substr(line.find('\t', line.find('\t') + 1) + 1));
    for (long v; in >> v;) states += v;
  }
  EXPECT_GT(states, 30);
  EXPECT_EQ(labelSum(mutTrees[0].text), states);
}

// With console output, each recombining chromosome's lines come together even when chromosomes
// are simulated on several threads: its first tree's heading, then its markers' lines in position
// order from 0, then an empty line.
TEST(RecombiningDataRuns, ConsoleLinesOfAChromosomeStayTogether) {
  TempDir dir;
  dir.write("m.par", recPar("8 0", {{kDNA, kSNP}}));
  const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "3", "-r", "5", "-c", "4", "-B", "8", "-x"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> out = lines(r.out);
  std::multiset<std::string> chromosomes;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].rfind("Chrom struct. : ", 0) != 0) continue;
    chromosomes.insert(out[i]);
    long last = -1;
    std::size_t k = i + 1;
    for (; k < out.size() && !out[k].empty(); ++k) {
      const long locus = markerLineLocus(out[k]);
      ASSERT_GE(locus, 0) << "line " << k << " inside a chromosome: " << out[k];
      EXPECT_EQ(locus == 0, last == -1) << out[k];
      EXPECT_GE(locus, last) << out[k];
      last = locus;
    }
    EXPECT_GE(last, 400);  // the SNP block's markers follow the DNA sites
    i = k;
  }
  EXPECT_EQ(chromosomes.size(), 24u);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(chromosomes.count("Chrom struct. : " + std::to_string(c)), 3u) << c;
}

// The example of recombining chromosomes runs as the README shows it: every data set states its
// recombinations, about a sixth of them in the 2 kb hot spot (rate 1e-6 against 1e-8 over the
// other 998 kb: 2000 x 1e-6 / (2000 x 1e-6 + 998000 x 1e-8) = 0.17), and gives its spectrum.
TEST(RecombiningDataRuns, ExampleRuns) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(LORVANE_EXAMPLES_DIR) / "recombining_chromosome.par",
                             dir.path() / "recombining_chromosome.par");
  const RunResult r =
      runLorvane(dir.path(), {"-i", "recombining_chromosome.par", "-n", "2", "-d", "-s", "0", "-r", "3", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int sim = 1; sim <= 2; ++sim) {
    const std::string name = "recombining_chromosome/recombining_chromosome_1_" + std::to_string(sim) + ".vlp";
    const RecHeader h = recHeader(dir.read(name));
    ASSERT_EQ(h.positions.size(), 5u);
    EXPECT_EQ(h.total, h.listed());
    long hot = 0;
    for (const auto& [c, list] : h.positions) {
      for (long p : list) hot += p >= 499000 && p < 501000;
    }
    const double share = static_cast<double>(hot) / static_cast<double>(h.total);
    EXPECT_TRUE(share > 0.12 && share < 0.23) << hot << " of " << h.total;
  }
  const auto spectrum = lines(dir.read("recombining_chromosome/recombining_chromosome_DAFpop0.obs"));
  ASSERT_EQ(spectrum.size(), 4u);
  EXPECT_EQ(spectrum[0], "2 observations");
}
