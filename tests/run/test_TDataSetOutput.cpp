// The output stage of one data set on data sets written by hand: its project file, spectra,
// likelihood columns and listing, the same whether the data set is held in memory or in the
// temporary files; a failure leaves no project file and no listing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/TDataSetOutput.h"
#include "run/TSimSettings.h"
#include "tests/run/runTestSupport.h"
#include "tests/support/handDataSet.h"

namespace {

using DataSetOutput = InTempDir;

// Run settings for hand data sets of one chromosome of `markers` SNP markers: outputs "m/m_1_*"
// in the current directory, derived-allele spectra (switches sw).
void settle(TSimSettings& s, TSimSwitches& sw, long markers) {
  s.baseName = "m";
  s.outputName = "m/m_1";
  s.batchListFileName = "m/m_1.vlb";
  s.numLoci = 1;
  s.createNewChromStructures(1);
  TBlock block;
  block.dataType = SNP;
  block.numMarkers = markers;
  s.addBlock(0, block);
  s.curDataType = SNP;
  s.finishChromStructure(0);
  std::filesystem::create_directory("m");
  sw.compDAF = true;
  sw.compMAF = false;
  sw.outputVeldra = true;
}

// Three copies, three SNPs (derived in 2, 1 and all 3 copies) of a chromosome of 10 markers.
std::vector<std::vector<HandSite>> threeSNPs(short lastState = 1) {
  return {{{0, SNP, 0, {0, 1, 1}}, {4, SNP, 0, {1, 0, 0}}, {7, SNP, 0, {1, 1, lastState}}}};
}

}  // namespace

TEST_F(DataSetOutput, WritesTheDataSetFromMemoryAndFromTemporaryFilesAlike) {
  std::string files[2][3];
  for (int cap : {0, 1}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    TSimSettings s;
    HandDataSet data({3}, threeSNPs(), {HandStructure({{SNP, 10}})});
    settle(s, data.switches, 10);
    ASSERT_EQ(data.simulate(data.coll, 0, 1, cap), 1);
    ASSERT_EQ(data.coll.store.tempFilesFlag, cap > 0);
    data.coll.store.totSites = 10;
    data.coll.store.totPolymSites = 3;

    double daf[2] = {NAN, NAN};
    TDataSetOutput::Request request;
    request.numBoot = 1;
    request.dafLhoods = daf;
    std::ofstream batchList(s.batchListFileName.c_str());
    bool found = false;
    {
      TDataSetOutput output(s, data.switches, 0, request);
      ASSERT_EQ(output.open(data.coll), 1);
      ASSERT_EQ(output.write(data.coll, found), 1);
      ASSERT_EQ(output.list(batchList), 1);
      output.settle();
    }
    batchList.close();
    EXPECT_TRUE(found);
    const std::string project = readWholeFile(std::filesystem::path("m/m_1_1.vlp"));
    EXPECT_NE(project.find("\tDataType=DNA\n\tLocusSeparator=NONE\n"), std::string::npos) << project;
    EXPECT_NE(project.find("#1, 5, 8\n"), std::string::npos) << project;
    EXPECT_NE(project.find("1_1\t1\t 011\n1_2\t1\t 101\n1_3\t1\t 101\n"), std::string::npos) << project;
    EXPECT_EQ(readWholeFile(std::filesystem::path("m/m_1.vlb")), "m/m_1_1.vlp\n");
    // 7 monomorphic sites, one derived in 1 copy, one in 2; the site derived in every copy has
    // no ancestral allele and stays out. The replicate resamples the same three sites.
    const std::string spectrum = readWholeFile(std::filesystem::path("m/m_DAFpop0.obs"));
    std::vector<std::string> rows;
    std::istringstream in(spectrum);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 4u) << spectrum;
    EXPECT_EQ(rows[2], "7\t1\t1\t0\t") << spectrum;
    EXPECT_TRUE(std::isfinite(daf[0]) && std::isfinite(daf[1]));
    files[cap][0] = project;
    files[cap][1] = spectrum;
    files[cap][2] = std::to_string(daf[0]) + " " + std::to_string(daf[1]);
    // The stage read the data set only: its sites and stored chromosomes are still there.
    EXPECT_EQ(data.coll.store.sitesOf(0)->count, 3);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(files[1][k], files[0][k]) << k;
}

// A data set whose spectra cannot be made (a state beyond the four of an SNP) fails after its
// project file was opened: the stage removes the file, says so, and lists nothing; a stage
// dropped without a listing removes its file too.
TEST_F(DataSetOutput, AFailedDataSetLeavesNoProjectFileAndNoListing) {
  TSimSettings s;
  HandDataSet data({3}, threeSNPs(5), {HandStructure({{SNP, 10}})});
  settle(s, data.switches, 10);
  ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
  data.coll.store.totSites = 10;
  std::ofstream batchList(s.batchListFileName.c_str());
  {
    TDataSetOutput output(s, data.switches, 0, TDataSetOutput::Request{});
    ASSERT_EQ(output.open(data.coll), 1);
    ASSERT_TRUE(std::filesystem::exists("m/m_1_1.vlp"));
    bool found = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(output.write(data.coll, found), 0);
    EXPECT_TRUE(output.discard("Data set 1 failed"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("non-SNP data in individual no. 3"), std::string::npos) << err;
    EXPECT_NE(err.find("Data set 1 failed: its project file \"m/m_1_1.vlp\" was removed"), std::string::npos) << err;
    EXPECT_FALSE(found);
  }
  batchList.close();
  EXPECT_FALSE(std::filesystem::exists("m/m_1_1.vlp"));
  EXPECT_EQ(readWholeFile(std::filesystem::path("m/m_1.vlb")), "");

  {
    TDataSetOutput output(s, data.switches, 1, TDataSetOutput::Request{});
    ASSERT_EQ(output.open(data.coll), 1);
    ASSERT_TRUE(std::filesystem::exists("m/m_1_2.vlp"));
  }
  EXPECT_FALSE(std::filesystem::exists("m/m_1_2.vlp"));
}

// A data set given up after it was listed (its spectra could not be committed) takes its line out
// of the batch list, which keeps the data sets before it; a stage dropped listed but unsettled
// does the same.
TEST_F(DataSetOutput, ADataSetGivenUpAfterItsListingLeavesNoLine) {
  for (const bool discarded : {true, false}) {
    SCOPED_TRACE(discarded ? "discarded" : "dropped");
    TSimSettings s;
    HandDataSet data({3}, threeSNPs(), {HandStructure({{SNP, 10}})});
    settle(s, data.switches, 10);
    ASSERT_EQ(data.simulate(data.coll, 0, 1, 0), 1);
    data.coll.store.totSites = 10;
    std::ofstream batchList(s.batchListFileName.c_str(), std::ios::trunc);
    batchList << "m/m_1_0.vlp\n";  // an earlier data set
    bool found = false;
    {
      TDataSetOutput output(s, data.switches, 0, TDataSetOutput::Request{});
      ASSERT_EQ(output.open(data.coll), 1);
      ASSERT_EQ(output.write(data.coll, found), 1);
      ASSERT_EQ(output.list(batchList), 1);
      EXPECT_EQ(readWholeFile(std::filesystem::path("m/m_1.vlb")), "m/m_1_0.vlp\nm/m_1_1.vlp\n");
      testing::internal::CaptureStderr();
      if (discarded) {
        EXPECT_TRUE(output.discard("Data set 1 failed"));
      }
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err, discarded ? "Data set 1 failed: its project file \"m/m_1_1.vlp\" was removed\n" : "");
    }
    EXPECT_TRUE(batchList.is_open());
    batchList.close();
    EXPECT_EQ(readWholeFile(std::filesystem::path("m/m_1.vlb")), "m/m_1_0.vlp\n");
    EXPECT_FALSE(std::filesystem::exists("m/m_1_1.vlp"));
  }
}
