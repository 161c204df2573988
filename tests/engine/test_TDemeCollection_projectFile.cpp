#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/nucleotideTable.h"
#include "tests/support/handDataSet.h"

namespace {

// Line `i` (from 0) of a text.
std::string lineOf(const std::string& text, int i) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k <= i && std::getline(in, line); ++k) {
  }
  return line;
}

// The data lines of a samples text (lines that start with a label).
std::vector<std::string> dataLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line.rfind("\t\t", 0) == 0) &&
        line.find("Sample") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Whitespace-separated markers of a haploid data line (its label is two tokens).
std::size_t markers(const std::string& line) {
  std::istringstream in(line);
  std::size_t tokens = 0;
  for (std::string token; in >> token;) ++tokens;
  return tokens - 2;
}

// Letter of a DNA position without polymorphic site, drawn as the writers draw it.
char drawLetter(GlobalRandom& g) { return nucleotideChar(static_cast<int>(g.NormalizedFlatDistributionValue() * 8), 0); }

}  // namespace

TEST(ProjectFileBlocks, SamplesFromMemoryGiveEveryKindOfState) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  ASSERT_EQ(data.simulate(data.coll, 0, 4, 0), 1);
  EXPECT_EQ(data.samples(data.coll, 0), mixedSamples());
  // A mixed file declares LocusSeparator=WHITESPACE: a reader counts the 12 sites of every line.
  for (const std::string& line : dataLines(data.samples(data.coll, 0))) EXPECT_EQ(markers(line), 12u) << line;
}

// The first line of the mixed data set under the cuts and text switches.
TEST(ProjectFileBlocks, MaxNumSNPsAscertainmentAndDigitsShapeTheLines) {
  struct Case {
    const char* what;
    int maxNumSNPs;
    std::vector<int> ascertained;  // empty: no SNP ascertainment
    bool dnaAsSnp;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"no cut", 0, {}, false, mixedLines[0]},
      {"three DNA sites: the markers of other types follow", 3, {}, false, "1_1\t1\t A T T 503  500  0  0 1 0"},
      {"four DNA sites: the cap counts DNA sites only", 4, {}, false, "1_1\t1\t A T T 503  500  0  0 1 0 A"},
      {"DNA as digits", 0, {}, true, "1_1\t1\t 0 2 0 503  500  0  0 1 0 0 1 0"},
      {"ascertained DNA sites only", 0, {1, 9, 10}, false, "1_1\t1\t T 503  500  0  0 1 0 A C"},
      {"two ascertained DNA sites", 2, {1, 9, 10}, false, "1_1\t1\t T 503  500  0  0 1 0 A"},
  };
  for (const Case& c : cases) {
    HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
    ASSERT_EQ(data.simulate(data.coll, 0, 4, 0), 1);
    data.switches.maxNumSNPs = c.maxNumSNPs;
    data.switches.SNPascertainment = !c.ascertained.empty();
    for (int g : c.ascertained) data.ascertainedSites.Add(g);
    data.switches.outputDnaAsSnp = c.dnaAsSnp;
    EXPECT_EQ(lineOf(data.samples(data.coll, 0), 3), c.line) << c.what;
  }
}

TEST(ProjectFileBlocks, GenotypicLabelsPairTheGeneCopies) {
  HandDataSet data({4}, {{{0, SNP, 0, {0, 1, 1, 0}}}}, {HandStructure({{SNP, 1}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  const std::string text = data.samples(data.coll, 1);
  EXPECT_EQ(lineOf(text, 1), "\t\tSampleSize=2");
  EXPECT_EQ(dataLines(text), (std::vector<std::string>{"1_1\t1\t 0", "\t\t 1", "1_2\t1\t 1", "\t\t 0"}));
}

TEST(ProjectFileBlocks, SNPStatesRunTogetherAfterOneBlank) {
  HandDataSet data({2}, {{{0, SNP, 0, {0, 1}}, {1, SNP, 0, {1, 1}}, {2, SNP, 0, {0, 2}}}},
                   {HandStructure({{SNP, 3}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  EXPECT_EQ(dataLines(data.samples(data.coll, 0)), (std::vector<std::string>{"1_1\t1\t 010", "1_2\t1\t 112"}));
}

// Every-site lines of an SNP file: the one blank comes after the label, never before the first
// polymorphic site in the middle of the sequence.
TEST(ProjectFileBlocks, EverySiteSNPLinesHoldOneUnbrokenSequence) {
  HandDataSet data({2}, {{{1, SNP, 0, {0, 1}}, {3, SNP, 0, {1, 1}}}}, {HandStructure({{SNP, 5}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  data.switches.printAllSites = true;
  EXPECT_EQ(dataLines(data.samples(data.coll, 0)), (std::vector<std::string>{"1_1\t1\t 00010", "1_2\t1\t 01010"}));
}

// Every position of a DNA chromosome without a polymorphic site gets one letter, drawn in
// position order and shared by every gene copy; the generator ends past those draws.
TEST(ProjectFileBlocks, MonomorphicDNAPositionsShareOneLetterPerPosition) {
  HandDataSet data({3}, {{{3, DNA, 0, {0, 1, 3}}}, {}}, {HandStructure({{DNA, 10}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 2, 0), 1);
  data.switches.printAllSites = true;
  double after = 0;
  const std::vector<std::string> lines = dataLines(data.samples(data.coll, 0, 11, &after));

  GlobalRandom reference;
  reference.InitializeGenerator(11);
  std::string monomorphic;  // 9 positions of chromosome 1, then 10 of chromosome 2
  for (int p = 0; p < 19; ++p) monomorphic += drawLetter(reference);
  const char states[3] = {'A', 'G', 'T'};
  ASSERT_EQ(lines.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const std::string sites = monomorphic.substr(0, 3) + states[k] + monomorphic.substr(3);
    EXPECT_EQ(lines[k], "1_" + std::to_string(k + 1) + "\t1\t" + sites);
  }
  EXPECT_EQ(after, reference.NormalizedFlatDistributionValue());
}

// A data set without any polymorphic site: the text of position 0 of chromosome 0 ends the line;
// with every site it repeats the letter of that position.
TEST(ProjectFileBlocks, DataSetWithoutSitesGivesTheTextOfTheFirstPosition) {
  for (bool allSites : {false, true}) {
    HandDataSet data({2}, {{}}, {HandStructure({{DNA, 4}})});
    ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
    data.switches.printAllSites = allSites;
    GlobalRandom reference;
    reference.InitializeGenerator(5);
    std::string sites;
    // Every-site lines hold the chromosome's 4 positions and nothing more.
    for (int p = 0; p < (allSites ? 4 : 1); ++p) sites += drawLetter(reference);
    EXPECT_EQ(dataLines(data.samples(data.coll, 0, 5)),
              (std::vector<std::string>{"1_1\t1\t" + sites, "1_2\t1\t" + sites}))
        << allSites;
  }
  // Other first types give their fixed text.
  HandDataSet data({1}, {{}}, {HandStructure({{MICROSAT, 2}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  EXPECT_EQ(dataLines(data.samples(data.coll, 0)), (std::vector<std::string>{"1_1\t1\t 500"}));
}

// Every position of a mixed chromosome: monomorphic texts by block type around the sites.
TEST(ProjectFileBlocks, EverySiteLinesFillPositionsByBlockType) {
  HandDataSet data({2}, {{{1, MICROSAT, 0, {2, 0}}, {3, STANDARD, 0, {4, 0}}, {5, SNP, 0, {1, 0}}}},
                   {HandStructure({{MICROSAT, 2}, {RFLP, 1}, {STANDARD, 2}, {SNP, 2}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  data.switches.printAllSites = true;
  EXPECT_EQ(dataLines(data.samples(data.coll, 0)),
            (std::vector<std::string>{"1_1\t1\t 500 502  0 4  0 1 0", "1_2\t1\t 500 500  0 0  0 0 0"}));
  for (const std::string& line : dataLines(data.samples(data.coll, 0))) EXPECT_EQ(markers(line), 7u) << line;
}

// A missing locus is said; a failed stream fails every block, said by the stream's owner (the
// output stage names the file and the system's reason): the blocks say nothing more.
TEST(ProjectFileBlocks, MissingLocusAndFailedStreamAreReported) {
  HandDataSet data({2}, {{{0, SNP, 0, {0, 1}}}, {{0, SNP, 0, {1, 1}}}}, {HandStructure({{SNP, 1}})});
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);  // chromosome 2 started, never stored
  ASSERT_NE(data.coll.store.newSiteList(1), nullptr);
  GlobalRandom generator;
  std::ostringstream os;
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.writeDataToVeldraFile(os, 0, data.layout(generator)), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Deme 1 holds 1 loci for 2 chromosomes"), std::string::npos);

  ASSERT_EQ(data.simulate(data.coll, 1, 2, 0), 1);
  std::ostringstream failed;
  failed.setstate(std::ios::badbit);
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.coll.writeDataToVeldraFile(failed, 0, data.layout(generator)), 0);
  EXPECT_EQ(data.coll.writePolSiteInfo(failed, 2), 0);
  EXPECT_EQ(data.coll.write_group_section_to_Veldra_file(failed), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProjectFileBlocks, SiteInformationBlock) {
  HandDataSet data({3, 0, 2}, mixedChromosomes(), mixedStructures());
  ASSERT_EQ(data.simulate(data.coll, 0, 4, 0), 1);
  data.coll.store.totPolymSites = 12;
  std::ostringstream plain;
  ASSERT_EQ(data.coll.writePolSiteInfo(plain, 4), 1);
  EXPECT_EQ(plain.str(),
            "#Number of independent chromosomes: 4\n"
            "#Total number of polymorphic sites: 12\n"
            "# 3 polymorphic positions on chromosome 1\n"
            "#2, 5, 5\n"
            "# 7 polymorphic positions on chromosome 2\n"
            "#1, 3, 4, 6, 7, 9, 12\n"
            "# 0 polymorphic positions on chromosome 3\n"
            "# 2 polymorphic positions on chromosome 4\n"
            "#1, 6\n");

  data.switches.maxNumSNPs = 5;
  data.switches.SNPascertainment = true;
  data.switches.ascertainedDeme = 0;
  data.switches.ascertainedSize = 3;
  for (int g : {1, 2, 9}) data.ascertainedSites.Add(g);
  // Recombinations recorded out of chromosome order are listed per chromosome.
  for (auto [c, p] : std::vector<std::pair<int, long>>{{1, 7}, {0, 3}, {1, 2}}) {
    TRecPosInfo r;
    r.chromosome = c;
    r.position = p;
    data.coll.store.recPositions.Add(r);
  }
  std::ostringstream full;
  ASSERT_EQ(data.coll.writePolSiteInfo(full, 4, &data.ascertainedSites), 1);
  EXPECT_EQ(full.str(),
            "#Number of independent chromosomes: 4\n"
            "#Total number of polymorphic sites: 12\n"
            "#Reporting status of a maximum of 5 sites\n"
            "#ASCERTAINED DATA\n"
            "#Ascertained deme: 0\n"
            "#Number of ascertained chromomosomes: 3\n"
            "#Number of polym. sites meeting ascertainment criterion: 3\n"
            // The positions the lines hold: DNA sites that are ascertained (the cap of 5 DNA sites
            // is not reached), every site of another type.
            "# 2 polymorphic positions on chromosome 1\n"
            "#5, 5\n"
            "#Ascertained polymorphic positions on chromosome 1\n"
            "#5, 5\n"
            "# 7 polymorphic positions on chromosome 2\n"
            "#1, 3, 4, 6, 7, 9, 12\n"
            "#Ascertained polymorphic positions on chromosome 2\n"
            "#12\n"
            "# 0 polymorphic positions on chromosome 3\n"
            "# 0 polymorphic positions on chromosome 4\n"
            "#Ascertained polymorphic positions on chromosome 4\n"
            "#No ascertained polym. sites\n"
            "\n#Total number of recombination events: 3\n"
            "#Positions of recombination events: \n"
            "# Chromosome 1\n"
            "#\t3\n"
            "# Chromosome 2\n"
            "#\t7, 2\n\n");

  // A cap of 1 DNA site, the two DNA sites of chromosome 4 ascertained too: the lines hold the
  // first ascertained DNA site (position 5 of chromosome 1, not the second one there, nor the DNA
  // site at 12 of chromosome 2, nor those of chromosome 4), and so do both lists; a chromosome
  // whose ascertained sites all lie beyond the cap says so.
  data.switches.maxNumSNPs = 1;
  for (int g : {10, 11}) data.ascertainedSites.Add(g);
  std::ostringstream capped;
  ASSERT_EQ(data.coll.writePolSiteInfo(capped, 4, &data.ascertainedSites), 1);
  const std::string chromosomes =
      "# 1 polymorphic positions on chromosome 1\n"
      "#5\n"
      "#Ascertained polymorphic positions on chromosome 1\n"
      "#5\n"
      "# 6 polymorphic positions on chromosome 2\n"
      "#1, 3, 4, 6, 7, 9\n"
      "#Ascertained polymorphic positions on chromosome 2\n"
      "#The ascertained polym. site of this chromosome lies beyond the -s cap: it is not written\n"
      "# 0 polymorphic positions on chromosome 3\n"
      "# 0 polymorphic positions on chromosome 4\n"
      "#Ascertained polymorphic positions on chromosome 4\n"
      "#The 2 ascertained polym. sites of this chromosome lie beyond the -s cap: none is written\n";
  EXPECT_NE(capped.str().find(chromosomes), std::string::npos) << capped.str();
}

TEST(ProjectFileBlocks, StructureSectionListsSampledDemes) {
  EngineModel model({2, 0, 3});
  ASSERT_EQ(model.setUp(), 1);
  std::ostringstream os;
  ASSERT_EQ(model.coll.write_group_section_to_Veldra_file(os), 1);
  EXPECT_EQ(os.str(),
            "\n[[Structure]]\n\n\tStructureName=\"Simulated data\"\n\tNbGroups=1\n\tGroup={\n\t   \"Sample 1\"\n\t   "
            "\"Sample 3\"\n\t}\n");
}
