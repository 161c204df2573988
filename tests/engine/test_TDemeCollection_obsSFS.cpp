#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TBlock.h"
#include "tests/support/sfsTestModel.h"
#include "tests/stats/stats_test_util.h"

namespace {

// A simulated data set held in the demes' loci: one chromosome whose sites are given column by
// column, every column listing the states of all sampled copies (deme 0 first). Its switches ask
// for both allele kinds, per deme and pair (-d -m).
struct DataSet : EngineModel {
  std::vector<TPolymSiteInfo> sites;
  TDataSetSpectra spectra;  // the output stage's, for this data set

  DataSet(std::initializer_list<int> sampleSizes, const std::vector<std::vector<short>>& columns,
          int numSimulated, int dataType = SNP)
      : EngineModel(sampleSizes) {
    switches.compDAF = true;
    switches.compMAF = true;
    setUp();
    coll.demography.numIndependentChroms = 1;
    spectra.numSimulatedSites = numSimulated;
    MY_TArrayAsVector<TPolymSiteInfo>& list = *coll.store.newSiteList(0);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      TPolymSiteInfo info;
      info.position = static_cast<long>(k);
      info.dataType = dataType;
      list.Add(info);
    }
    int copy = 0;
    for (int d = 0; d < coll.demography.numDemes(); ++d) {
      const int n = coll.demography.demes[d].sampleSize;
      if (n == 0) continue;
      auto* locus = new TStoredLocus(n, static_cast<int>(columns.size()), false);
      for (int g = 0; g < n; ++g, ++copy) {
        for (std::size_t k = 0; k < columns.size(); ++k) locus->setState(g, static_cast<int>(k), columns[k][copy]);
      }
      coll.store.loci[d].Add(locus);
    }
    EXPECT_EQ(spectra.tallySiteStates(coll, -1, 0), 1);
  }
};

// A column of n copies: `ones` copies of state 1 first, the rest 0.
std::vector<short> column(int n, int ones) {
  std::vector<short> c(n, 0);
  for (int i = 0; i < ones; ++i) c[i] = 1;
  return c;
}

}  // namespace

// Ten copies in one deme, one site per case.
TEST(ObsSFSFromLoci, OneDemeSitesByKind) {
  struct Case {
    const char* what;
    std::vector<short> states;
    std::vector<double> daf;  // cells 1..10 (cell 0 holds the 99 other sites)
    std::vector<double> maf;
  };
  const std::vector<Case> cases = {
      {"three copies derived", column(10, 3), {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"half the copies: halves of the minor count", column(10, 5), {0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"seven derived: minor allele is the ancestral one", column(10, 7), {0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
       {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"all derived: no derived count, minor cell 0", column(10, 10), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"three alleles: counted nowhere", {0, 0, 0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DataSet data({10}, {c.states}, 100);
    TDemeCollection& coll = data.coll;
    TDataSetSpectra& spectra = data.spectra;
    spectra.createPolymPosVector(coll);
    ASSERT_EQ(spectra.computeObsMAFSandDAFS(coll, 0), 1) << c.what;
    const std::vector<double>& daf = spectra.obsDAF->popAFS(0);
    const std::vector<double>& maf = spectra.obsMAF->popAFS(0);
    EXPECT_EQ(daf[0], 99.0) << c.what;
    EXPECT_EQ(std::vector<double>(daf.begin() + 1, daf.end()), c.daf) << c.what;
    const bool single = c.states == column(10, 10);
    EXPECT_EQ(maf[0], single ? 100.0 : 99.0) << c.what;
    EXPECT_EQ(std::vector<double>(maf.begin() + 1, maf.end()), c.maf) << c.what;
    EXPECT_EQ(spectra.numMultiAllelicSites, c.states[9] == 2 ? 1 : 0) << c.what;
  }
}

// Two demes of 2 and 3 copies. Pair matrices: rows count in deme 1, columns in deme 0.
TEST(ObsSFSFromLoci, PairMatricesAndMultidimensionalCells) {
  // Site 0: derived in copies 0 (deme 0) and 2, 3 (deme 1). Site 1: derived in copy 4 only.
  const std::vector<std::vector<short>> sites = {{1, 0, 1, 1, 0}, {0, 0, 0, 0, 1}};
  {
    DataSet data({2, 3}, sites, 50);
    data.spectra.createPolymPosVector(data.coll);
    ASSERT_EQ(data.spectra.computeObsMAFSandDAFS(data.coll, 0), 1);
    const SFSMatrix& daf = data.spectra.obsDAF->pairAFS(1, 0);
    EXPECT_EQ(daf[0][0], 48.0);
    EXPECT_EQ(daf[2][1], 1.0);  // site 0: 2 copies in deme 1, 1 in deme 0
    EXPECT_EQ(daf[1][0], 1.0);  // site 1
    // Site 0 has 3 derived of 5: the minor allele is the ancestral one (1 in deme 1, 1 in deme 0).
    const SFSMatrix& maf = data.spectra.obsMAF->pairAFS(1, 0);
    EXPECT_EQ(maf[1][1], 1.0);
    EXPECT_EQ(maf[1][0], 1.0);
    EXPECT_EQ(data.spectra.obsDAF->popAFS(1), (std::vector<double>{48, 1, 1, 0}));
  }
  DataSet data({2, 3}, sites, 50);
  data.switches.isMultiSFS = true;
  data.spectra.createPolymPosVector(data.coll);
  ASSERT_EQ(data.spectra.computeObsMAFSandDAFS(data.coll, 0), 1);
  // Cells: index = count in deme 0 x 4 + count in deme 1.
  std::vector<double> dsfs(12, 0.0);
  dsfs[0] = 48;
  dsfs[1 * 4 + 2] = 1;
  dsfs[0 * 4 + 1] = 1;
  EXPECT_EQ(data.spectra.obsDSFS->sfsEntries, dsfs);
  std::vector<double> msfs(12, 0.0);
  msfs[0] = 48;
  msfs[1 * 4 + 1] = 1;
  msfs[0 * 4 + 1] = 1;
  EXPECT_EQ(data.spectra.obsMSFS->sfsEntries, msfs);
}

// -s 30 with 40 polymorphic sites among 1000: the first 30 sites only, in every layout, by the
// data set and by its bootstrap replicates; the 10 sites beyond the cap are left out of every cell,
// so cell 0 holds the 960 sites without a mutation. Pooled spectra follow the one-deme rules over
// all copies.
TEST(ObsSFSFromLoci, CapLeavesTheSitesBeyondItOutOfEveryCell) {
  std::vector<std::vector<short>> sites;  // the first 30 derived in copy 0 (deme 0), the others in 3 copies
  for (int k = 0; k < 40; ++k) sites.push_back(column(4, k < 30 ? 1 : 3));
  struct Case {
    const char* what;
    bool pooled;
    bool multi;
  };
  for (const Case& c : {Case{"per deme and pair", false, false}, Case{"multidimensional", false, true},
                        Case{"pooled", true, false}}) {
    DataSet data({2, 2}, sites, 1000);
    data.switches.computePooledSFS = c.pooled;
    data.switches.isMultiSFS = c.multi;
    data.switches.maxNumSNPs = 30;
    TDataSetSpectra& spectra = data.spectra;
    spectra.createPolymPosVector(data.coll);
    for (int replicate = 0; replicate <= 2; ++replicate) {
      SCOPED_TRACE(std::string(c.what) + ", replicate " + std::to_string(replicate));
      if (replicate > 0) spectra.updateBootPolymPosVector(data.coll, *data.coll.randomGenerator);
      ASSERT_EQ(spectra.computeObsMAFSandDAFS(data.coll, replicate), 1);
      for (const bool minor : {false, true}) {  // one derived copy of 4: the minor allele is the derived one
        if (c.pooled) {
          EXPECT_EQ((minor ? spectra.obsPooledMAF : spectra.obsPooledDAF)->popAFS(0),
                    (std::vector<double>{960, 30, 0, 0, 0}));
        } else if (c.multi) {
          // Index: count in deme 0 x 3 + count in deme 1.
          EXPECT_EQ((minor ? spectra.obsMSFS : spectra.obsDSFS)->sfsEntries,
                    (std::vector<double>{960, 0, 0, 30, 0, 0, 0, 0, 0}));
        } else {
          const AFS& s = minor ? *spectra.obsMAF : *spectra.obsDAF;
          EXPECT_EQ(s.popAFS(0), (std::vector<double>{960, 30, 0}));
          EXPECT_EQ(s.popAFS(1), (std::vector<double>{990, 0, 0}));  // deme 1 carries none of the 30
          EXPECT_EQ(s.pairAFS(1, 0), (SFSMatrix{{960, 30, 0}, {0, 0, 0}, {0, 0, 0}}));
        }
      }
    }
  }
}

// Bootstrap replicates draw as many sites as the data set uses, with replacement; cell 0 stays.
// Under SNP ascertainment only the sites polymorphic in the panel are used, by the data set and
// by its replicates, SNP sites as well as DNA sites.
TEST(ObsSFSFromLoci, BootstrapAndAscertainedSites) {
  std::vector<std::vector<short>> sites;
  for (int k = 0; k < 8; ++k) sites.push_back(column(6, 1 + k % 4));  // 1..4 derived copies
  DataSet data({6}, sites, 20);
  TDemeCollection& coll = data.coll;
  TDataSetSpectra& spectra = data.spectra;
  spectra.createPolymPosVector(coll);
  spectra.updateBootPolymPosVector(coll, *coll.randomGenerator);
  ASSERT_EQ(spectra.bootPolymPosList.size(), 8u);
  ASSERT_EQ(spectra.computeObsMAFSandDAFS(coll, 1), 1);
  EXPECT_EQ(spectra.obsDAF->popAFS(0)[0], 12.0);
  double polymorphic = 0;
  for (int k = 1; k <= 6; ++k) polymorphic += spectra.obsDAF->popAFS(0)[k];
  EXPECT_EQ(polymorphic, 8.0);

  // Panel: the first 2 copies, which differ only at the sites of exactly 1 derived copy (0 and 4).
  data.switches.SNPascertainment = true;
  data.switches.ascertainedDeme = 0;
  data.switches.ascertainedSize = 2;
  ASSERT_EQ(spectra.tallySiteStates(coll, 0, 2), 1);
  spectra.flagSitesMeetingAscertainmentCondition(coll, 0);
  EXPECT_EQ(std::vector<int>(spectra.ascertainedSites.data,
                             spectra.ascertainedSites.data + spectra.ascertainedSites.count),
            (std::vector<int>{0, 4}));
  spectra.createPolymPosVector(coll);
  ASSERT_EQ(spectra.computeObsMAFSandDAFS(coll, 0), 1);
  EXPECT_EQ(spectra.obsDAF->popAFS(0), (std::vector<double>{18, 2, 0, 0, 0, 0, 0}));
  for (int replicate = 1; replicate <= 5; ++replicate) {
    spectra.updateBootPolymPosVector(coll, *coll.randomGenerator);
    ASSERT_EQ(spectra.bootPolymPosList.size(), 2u);
    for (const auto& site : spectra.bootPolymPosList) EXPECT_TRUE(site.second == 0 || site.second == 4);
    ASSERT_EQ(spectra.computeObsMAFSandDAFS(coll, replicate), 1);
    EXPECT_EQ(spectra.obsDAF->popAFS(0), (std::vector<double>{18, 2, 0, 0, 0, 0, 0}));
  }

  // -s 1: the first ascertained site only; cell 0 and the polymorphic count of the site counts
  // still leave out both ascertained sites.
  data.switches.maxNumSNPs = 1;
  spectra.createPolymPosVector(coll);
  ASSERT_EQ(spectra.computeObsMAFSandDAFS(coll, 0), 1);
  EXPECT_EQ(spectra.obsDAF->popAFS(0), (std::vector<double>{18, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(spectra.siteCounts().numPolymSites, 2);
}

// A state above 3 (or a site that is not DNA or SNP data) refuses the data set: nothing of it is
// counted, and no spectrum of an earlier data set remains.
TEST(ObsSFSFromLoci, NonSNPDataRefusesTheWholeDataSet) {
  struct Case {
    std::vector<std::vector<short>> sites;
    int dataType;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{column(4, 1), {0, 7, 0, 0}}, SNP, "non-SNP data in individual no. 2 in population 0, locus no. 2 (data = <7>)"},
      {{column(4, 1), column(4, 2)}, MICROSAT, "Site 1 of chromosome 1 is not DNA or SNP data"},
  };
  for (const Case& c : cases) {
    DataSet data({4}, c.sites, 10, c.dataType);
    TDemeCollection& coll = data.coll;
    TDataSetSpectra& spectra = data.spectra;
    spectra.obsDAF = std::make_unique<AFS>(false);
    spectra.obsDAF->createArrays({4});
    spectra.obsDAF->popAFS(0)[1] = 5;  // left from an earlier data set
    spectra.createPolymPosVector(coll);
    testing::internal::CaptureStderr();
    EXPECT_EQ(spectra.computeObsMAFSandDAFS(coll, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(spectra.obsDAF->popAFS(0), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(spectra.obsMAF->popAFS(0), (std::vector<double>{0, 0, 0, 0, 0}));
  }
}

// The site-count file of the collection's data set.
TEST(ObsSFSFromLoci, SiteCountsOfTheDataSet) {
  DataSet data({4}, {column(4, 1), column(4, 4), {0, 1, 2, 0}}, 10);
  data.spectra.createPolymPosVector(data.coll);
  ASSERT_EQ(data.spectra.computeObsMAFSandDAFS(data.coll, 0), 1);
  ScratchDir dir;
  ASSERT_EQ(data.spectra.printNumMonoAndPolymSites(dir.str().c_str(), "run", 1, 1, 0, false, data.switches), 1);
  const std::string text = readWholeFile(dir.file("run_numPolymSites.obs"));
  EXPECT_NE(text.find("\n10\t3\t1\t0\t1\n"), std::string::npos) << text;
}
