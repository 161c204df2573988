#pragma once

// A simulated data set built by hand: chromosomes with their sites and the states of every
// sampled gene copy, laid on the tips of a collection's tree as the mutation models lay them
// (one column per site; when a memory cap is given, the columns held are written out to the
// temporary files before the column that would exceed it), then stored chromosome by chromosome.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/stats/stats_test_util.h"

struct HandSite {
  long position;
  int dataType;
  char row;                   // nucleotide row of a DNA site
  std::vector<short> states;  // one per sampled gene copy, deme 0 first
};

// Blocks laid end to end, given as (data type, markers).
struct HandStructure {
  std::vector<TBlock> blocks;
  explicit HandStructure(std::vector<std::pair<int, long>> typesAndMarkers) {
    long first = 0;
    for (auto [type, markers] : typesAndMarkers) {
      TBlock b;
      b.dataType = type;
      b.numMarkers = markers;
      b.firstPos = first;
      b.lastPos = first + markers - 1;
      first += markers;
      blocks.push_back(b);
    }
  }
  TChromStructure view() const {
    TChromStructure s;
    s.blocks = blocks.data();
    s.numBlocks = static_cast<int>(blocks.size());
    for (const TBlock& b : blocks) s.totNumMarkers += b.numMarkers;
    return s;
  }
};

// The writers read the model's switches (EngineModel::switches): the defaults unless the test
// sets them.
struct HandDataSet : EngineModel {
  ScratchDir dir;  // the run's output directory
  std::vector<std::vector<HandSite>> chromosomes;
  std::vector<HandStructure> structures;  // one, or one per chromosome
  MY_TArrayAsVector<int> ascertainedSites;  // the sites meeting SNP ascertainment (the writers' list)

  HandDataSet(std::initializer_list<int> sampleSizes, std::vector<std::vector<HandSite>> chroms,
              std::vector<HandStructure> structs)
      : EngineModel(sampleSizes), chromosomes(std::move(chroms)), structures(std::move(structs)) {
    EXPECT_EQ(setUp(), 1);
    coll.store.workingDirectory = dir.str() + "/";
    coll.demography.numIndependentChroms = static_cast<int>(chromosomes.size());
  }

  // The layout of the writers, drawing from `letters`.
  TDataSetLayout layout(GlobalRandom& letters) const {
    TDataSetLayout l;
    for (const HandStructure& s : structures) l.structures.push_back(s.view());
    l.generator = &letters;
    l.ascertainedSites = &ascertainedSites;
    return l;
  }

  // A working copy of the master with its own directory.
  static void makeBatch(TDemeCollection& batch, const TDemeCollection& master, int id) {
    batch = master;
    batch.store.collectionID = id;
  }

  // Lays chromosomes first .. end-1 on the tips of `c` and stores each (storeChromosomeStates),
  // writing the columns out whenever `cap` (when positive) columns are held and another opens.
  // Each chromosome's site list is a new one of c's store. 1 when every step succeeded.
  int simulate(TDemeCollection& c, int first, int end, int cap) {
    for (int chrom = first; chrom < end; ++chrom) {
      MY_TArrayAsVector<TPolymSiteInfo>* list = c.store.newSiteList(chrom);
      if (!list) return 0;
      c.store.curChromosome = chrom;
      c.store.curPolSitesInfo = list;
      c.store.columns.start(c.genealogy.tree.n);
      int held = 0;
      for (const HandSite& site : chromosomes[chrom]) {
        if (cap > 0 && held == cap) {
          if (!c.writePolymLociToTempFiles()) return 0;
          c.store.columns.clear();
          held = 0;
        }
        TPolymSiteInfo info;
        info.position = site.position;
        info.dataType = site.dataType;
        info.nucleotideRow = site.row;
        list->Add(info);
        const long column = c.store.columns.open(site.dataType != DNA && site.dataType != SNP);
        if (column < 0) return 0;
        int copy = 0;
        for (int d = 0; d < c.demography.numDemes(); ++d) {
          const TNodeArray& tips = c.genealogy.demes[d].sampledNodes;
          for (int k = 0; k < tips.size(); ++k, ++copy) c.store.columns.set(tips[k]->pos, column, site.states[copy]);
        }
        ++held;
      }
      if (!c.storeChromosomeStates()) return 0;
    }
    return 1;
  }

  // The samples as writeDataToVeldraFile / writeLociToVeldraFileFromTempFiles give them (by where
  // the collection holds its chromosomes), the letters drawn from a generator seeded with `seed`;
  // *after receives that generator's next draw. Every text is also checked to come out the same,
  // and to leave the generator the same, when threads make the lines: 3 threads with a piece per
  // site (and per chromosome without a site), 2 threads with a piece per line.
  std::string samples(const TDemeCollection& c, int genotypic, long seed = 7, double* after = nullptr) const {
    struct Way {
      int threads;
      std::size_t pieceSize;
    };
    std::string first;
    double firstAfter = 0;
    for (const Way& way : {Way{1, TDemeCollection::linePieceSize}, Way{3, 1}, Way{2, TDemeCollection::linePieceSize}}) {
      GlobalRandom letters;
      letters.InitializeGenerator(seed);
      std::ostringstream os;
      const TDataSetLayout l = layout(letters);
      const TThreadTeam team{way.threads};
      const int ok = c.store.tempFilesFlag ? c.writeLociToVeldraFileFromTempFiles(os, genotypic, l, team, way.pieceSize)
                                           : c.writeDataToVeldraFile(os, genotypic, l, team, way.pieceSize);
      EXPECT_EQ(ok, 1) << way.threads << " threads";
      const double next = letters.NormalizedFlatDistributionValue();
      if (way.threads == 1) {
        first = os.str();
        firstAfter = next;
      } else {
        EXPECT_EQ(os.str(), first) << way.threads << " threads, pieces of " << way.pieceSize;
        EXPECT_EQ(next, firstAfter) << way.threads << " threads, pieces of " << way.pieceSize;
      }
    }
    if (after) *after = firstAfter;
    return first;
  }
};

// Demes {3, 0, 2}: five sampled gene copies, deme 0's three first. Four chromosomes, each with a
// structure of its own:
//   0: DNA x 12; three DNA sites (two at position 4, as infinite sites give them);
//   1: MICROSAT x 3, STANDARD x 2, SNP x 4, DNA x 5; seven sites of every kind, multi-character
//      states among them (" 512 ", " -100 ", " 25 ");
//   2: SNP x 3, no polymorphic site;
//   3: DNA x 6, two DNA sites.
// Sites over every chromosome: 0-2 on chromosome 0, 3-9 on chromosome 1, 10-11 on chromosome 3.
// Nucleotide rows: 0 "AGCT", 1 "AGTC", 2 "GACT", 3 "GATC", 6 "TCAG", 7 "TCGA".
inline std::vector<std::vector<HandSite>> mixedChromosomes() {
  return {
      {{1, DNA, 0, {0, 1, 0, 0, 1}}, {4, DNA, 3, {2, 2, 3, 0, 0}}, {4, DNA, 6, {0, 0, 0, 1, 3}}},
      {{0, MICROSAT, 0, {3, -2, 0, 12, 7}},
       {2, MICROSAT, 0, {0, 1, 1, 0, -600}},
       {3, STANDARD, 0, {0, 11, 3, 25, 0}},
       {5, SNP, 0, {0, 1, 1, 0, 0}},
       {6, SNP, 0, {1, 0, 0, 0, 2}},
       {8, SNP, 0, {0, 0, 3, 3, 0}},
       {11, DNA, 1, {0, 3, 2, 1, 0}}},
      {},
      {{0, DNA, 7, {1, 1, 1, 0, 1}}, {5, DNA, 2, {0, 1, 0, 1, 0}}},
  };
}

inline std::vector<HandStructure> mixedStructures() {
  return {HandStructure({{DNA, 12}}), HandStructure({{MICROSAT, 3}, {STANDARD, 2}, {SNP, 4}, {DNA, 5}}),
          HandStructure({{SNP, 3}}), HandStructure({{DNA, 6}})};
}

// The data lines of the mixed data set with polymorphic sites only (haploid labels).
inline const char* const mixedLines[5] = {
    "1_1\t1\t A T T 503  500  0  0 1 0 A C G", "1_2\t1\t G T T 498  501  11  1 0 0 C C A",
    "1_3\t1\t A C T 500  501  3  1 0 3 T C G",  "3_1\t1\t A G C 512  500  25  0 0 3 G T A",
    "3_2\t1\t G G G 507  -100  0  0 2 0 A C G"};

// The samples of the mixed data set with polymorphic sites only, haploid.
inline std::string mixedSamples() {
  return std::string("\t\tSampleName=\"Sample 1\"\n\t\tSampleSize=3\n\t\tSampleData= {\n") + mixedLines[0] + "\n" +
         mixedLines[1] + "\n" + mixedLines[2] + "\n" + "\n}\n" +
         "\t\tSampleName=\"Sample 3\"\n\t\tSampleSize=2\n\t\tSampleData= {\n" + mixedLines[3] + "\n" +
         mixedLines[4] + "\n" + "\n}\n";
}
