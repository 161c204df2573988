/*
 * Checks the text written for a Veldra project header and its sample blocks, and how
 * TDataSetLayout chooses the data type for that header and for each chromosome position. The
 * header helper sends write_Veldra_header into a string, so whole blocks can be compared exactly.
 * The layout tests fill TDataSetLayout::structures with views of hand-built structures and then
 * query projectFileDataType, getDataType and numSites. A layout holding one structure answers for
 * any chromosome index, while a layout holding several answers chromosome by chromosome.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/TDataSetLayout.h"
#include "engine/veldraFile.h"
#include "tests/support/handDataSet.h"

namespace {

// Note the argument order: write_Veldra_header takes the stream between the data type and the
// genotypic switch, while this helper puts both switches last.
std::string header(int samples, DataType type, int genotypic, int phased) {
  std::ostringstream os;
  write_Veldra_header(samples, type, os, genotypic, phased);
  return os.str();
}

}  // namespace

TEST(VeldraHeader, WholeProfileOfHaploidDNA) {
  // Three DNA samples with both switches off give the whole profile, including the empty line
  // after NbSamples.
  EXPECT_EQ(header(3, DNA, 0, 0),
            "\n[Profile]\n"
            "\tTitle=\"A series of simulated samples\"\n"
            "\tNbSamples=3\n\n"
            "\tGenotypicData=0\n"
            "\tGameticPhase=0\n"
            "\tRecessiveData=0\n"
            "\tDataType=DNA\n"
            "\tLocusSeparator=NONE\n"
            "\tMissingData='?'\n"
            "\n[Data]\n"
            "\t[[Samples]]\n");
}

TEST(VeldraHeader, DataTypeAndSeparatorLinesAndSwitches) {
  struct Case {
    DataType type;
    const char* lines;
  };
  // MICROSAT, RFLP and STANDARD loci are written with a whitespace separator, while DNA and SNP
  // loci are written with none.
  const Case cases[] = {
      {MICROSAT, "\tDataType=MICROSAT\n\tLocusSeparator=WHITESPACE\n"},
      {RFLP, "\tDataType=RFLP\n\tLocusSeparator=WHITESPACE\n"},
      {DNA, "\tDataType=DNA\n\tLocusSeparator=NONE\n"},
      {SNP, "\tDataType=DNA\n\tLocusSeparator=NONE\n"},  // SNP data is declared as DNA
      {STANDARD, "\tDataType=STANDARD\n\tLocusSeparator=WHITESPACE\n"},
  };
  for (const Case& c : cases) {
    // With one sample, "NbSamples=1" spans 11 characters, so the check below requires the first
    // double newline after it to begin exactly where that text ends.
    const std::string text = header(1, c.type, 1, 1);
    EXPECT_NE(text.find(c.lines), std::string::npos) << text;
    // Switches passed as 1 are written as 1 on their own lines.
    EXPECT_NE(text.find("\tGenotypicData=1\n\tGameticPhase=1\n"), std::string::npos);
    // Only the NbSamples line is followed by an empty line inside the profile.
    EXPECT_EQ(text.find("\n\n", text.find("NbSamples")), text.find("NbSamples=1") + 11);
  }
}

TEST(VeldraHeader, SampleHeaderCountsIndividualsOfGenotypicData) {
  std::ostringstream haploid, genotypic, footer;
  write_Veldra_sample_header(3, 5, haploid, 0);
  write_Veldra_sample_header(3, 5, genotypic, 1);
  write_Veldra_sample_footer(footer);
  EXPECT_EQ(haploid.str(), "\t\tSampleName=\"Sample 3\"\n\t\tSampleSize=5\n\t\tSampleData= {\n");
  // With genotypic data, 5 gene copies are written as SampleSize=2, which is 5 / 2 rounded down.
  EXPECT_EQ(genotypic.str(), "\t\tSampleName=\"Sample 3\"\n\t\tSampleSize=2\n\t\tSampleData= {\n");
  EXPECT_EQ(footer.str(), "\n}\n");
}

TEST(TDataSetLayout, HeaderDataTypeIsStandardWhenTypesDifferAnywhere) {
  // dna2 splits DNA into two blocks of the same type, so it still counts as plain DNA, whereas
  // mixed pairs DNA with MICROSAT.
  const HandStructure dna({{DNA, 10}}), dna2({{DNA, 4}, {DNA, 6}}), snp({{SNP, 5}}), mixed({{DNA, 5}, {MICROSAT, 2}});
  struct Case {
    const char* what;
    std::vector<const HandStructure*> structures;
    DataType expected;
  };
  // The project type is the type shared by every block of every structure; any disagreement, or an
  // empty layout, gives STANDARD. SNP stays SNP here, although the header declares SNP as DNA.
  const std::vector<Case> cases = {
      {"one DNA structure", {&dna}, DNA},
      {"one SNP structure", {&snp}, SNP},
      {"structures of DNA blocks only", {&dna, &dna2}, DNA},
      {"a structure mixing types", {&mixed}, STANDARD},
      {"structures of different types", {&dna, &snp}, STANDARD},
      {"a mixed structure after a plain one", {&dna, &mixed}, STANDARD},
      {"no structure", {}, STANDARD},
  };
  for (const Case& c : cases) {
    TDataSetLayout layout;
    for (const HandStructure* s : c.structures) layout.structures.push_back(s->view());
    EXPECT_EQ(layout.projectFileDataType(), c.expected) << c.what;
  }
}

TEST(TDataSetLayout, DataTypeAndSitesOfAChromosomePosition) {
  // In the first structure, positions 0-2 are DNA, 3-4 are MICROSAT and 5 is SNP; the second
  // structure has four STANDARD sites.
  const HandStructure first({{DNA, 3}, {MICROSAT, 2}, {SNP, 1}}), second({{STANDARD, 4}});
  TDataSetLayout own;  // one structure per chromosome
  own.structures = {first.view(), second.view()};
  TDataSetLayout shared;  // one structure for every chromosome
  shared.structures = {first.view()};
  // The first structure has six sites, so position 6 lies past its end, and it reads as STANDARD
  // on both layouts.
  const int expected[] = {DNA, DNA, DNA, MICROSAT, MICROSAT, SNP, STANDARD};
  for (long p = 0; p < 7; ++p) {
    EXPECT_EQ(own.getDataType(0, p), expected[p]) << p;
    EXPECT_EQ(shared.getDataType(5, p), expected[p]) << p;
  }
  // The three-argument form also reports where the current run ends: position 1 falls in the DNA
  // block 0-2, so runEnd is 3, one past the block's last site.
  long runEnd = 0;
  EXPECT_EQ(own.getDataType(0, 1, runEnd), DNA);
  EXPECT_EQ(runEnd, 3);
  EXPECT_EQ(own.getDataType(1, 2), STANDARD);
  EXPECT_EQ(own.numSites(0), 6);
  EXPECT_EQ(own.numSites(1), 4);
  EXPECT_EQ(own.numSites(2), 0);  // no structure
  // A chromosome beyond the listed structures reads as STANDARD.
  EXPECT_EQ(own.getDataType(2, 0), STANDARD);
  // With a single shared structure, any chromosome index, here 7, reports that structure's six
  // sites.
  EXPECT_EQ(shared.numSites(7), 6);
}
