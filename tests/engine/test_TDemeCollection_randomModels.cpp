#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"
#include "tests/support/quietConsole.h"
#include "tests/support/stepVerifier.h"

// Trees of many random models (migration, growth, partial and full moves, matrix switches,
// migration switched off, ancient and inbred samples, events at equal times) keep their
// structure: every tip once under the root, 2n - 1 records in use, no branch of negative length,
// ancient tips at their truncated age. Run under AddressSanitizer, this also catches lineage
// lists that point at the wrong records after moves.

namespace {

struct Rng {
  GlobalRandom g;
  explicit Rng(long seed) { g.InitializeGenerator(seed); }
  double uniform() { return g.NormalizedFlatDistributionValue(); }
  int below(int n) { return static_cast<int>(uniform() * n); }
};

// Every deme's lineage list agrees with its count and with the positions and demes stored in its
// nodes; the active list holds exactly the demes whose active index points at their slot.
bool listsAreConsistent(const TDemeCollection& coll) {
  int active = 0;
  for (int d = 0; d < coll.demography.numDemes(); ++d) {
    const TDeme& deme = coll.genealogy.demes[d];
    if (deme.VNL.size() != deme.numLineages) return false;
    for (int i = 0; i < deme.VNL.size(); ++i) {
      if (deme.VNL[i]->posInVNL != i || deme.VNL[i]->deme != d) return false;
    }
    if (deme.activeIndex != -1) {
      if (deme.activeIndex >= coll.genealogy.numActiveDemes || coll.genealogy.activeDemes[deme.activeIndex] != d) {
        return false;
      }
      ++active;
    }
  }
  return active == coll.genealogy.numActiveDemes;
}

// Visits every node below `node` once; counts tips and checks the branches.
void walk(const TNode* node, std::vector<int>& seen, int& tips, bool& ok) {
  if (node->pos < 0 || node->pos >= static_cast<int>(seen.size()) || seen[node->pos]++) {
    ok = false;
    return;
  }
  if (!node->desc1 || !node->desc2) {
    ok = ok && !node->desc1 && !node->desc2;
    ++tips;
    return;
  }
  for (const TNode* child : {node->desc1, node->desc2}) {
    if (child->ancestor != node || child->time > node->time) ok = false;
    walk(child, seen, tips, ok);
  }
}

std::unique_ptr<EngineModel> randomModel(Rng& rng, long seed, std::string& description) {
  int numDemes = 1 + rng.below(4);
  std::vector<int> samples(numDemes);
  int total = 0;
  for (int& n : samples) {
    n = 2 * rng.below(4) + (rng.uniform() < 0.3 ? 1 : 0);
    total += n;
  }
  if (total < 2) samples[0] += 2;
  auto model = std::make_unique<EngineModel>(samples, seed);
  std::ostringstream text;
  for (int m = 0; m < 3; ++m) {
    std::vector<std::vector<double>> rows(numDemes, std::vector<double>(numDemes, 0.0));
    for (int i = 0; i < numDemes; ++i) {
      for (int j = 0; j < numDemes; ++j) {
        if (i != j && rng.uniform() < 0.5) rows[i][j] = rng.uniform() * 2000;
      }
    }
    if (m == 0) {
      model->matrices[0] = EngineModel::matrix(rows);
    } else {
      model->addMatrix(rows);
    }
  }
  for (int d = 0; d < numDemes; ++d) {
    model->sizes[d] = rng.uniform() < 0.1 ? 0 : 1 + rng.below(3000);
    if (rng.uniform() < 0.3) model->growth[d] = (rng.uniform() - 0.5) * 0.004;
    if (samples[d] % 2 == 0 && rng.uniform() < 0.3) model->inbreeding[d] = rng.uniform();
    if (rng.uniform() < 0.3) {
      double age = rng.below(3) * 500 + (rng.uniform() < 0.5 ? 0.0 : rng.uniform());
      if (age > 0) {
        model->ages[d] = age;
        model->events.Add(THistoricalEvent::sampleActivationEvent(d, age));
      }
    }
  }
  int numEvents = rng.below(6);
  for (int e = 0; e < numEvents; ++e) {
    std::ostringstream line;
    double migrants = rng.uniform() < 0.5 ? 1.0 : rng.uniform();
    line << rng.below(4) * 500 << " " << rng.below(numDemes) << " " << rng.below(numDemes) << " " << migrants << " "
         << (rng.uniform() < 0.1 ? 0.0 : 0.2 + 2 * rng.uniform()) << " ";
    if (rng.uniform() < 0.5) {
      line << "keep";
    } else {
      line << (rng.uniform() - 0.5) * 0.004;
    }
    line << " " << (rng.uniform() < 0.3 ? "keep" : std::to_string(rng.below(3))) << (rng.uniform() < 0.2 ? "nomig" : "");
    model->addEvent(line.str());
    text << " [" << line.str() << "]";
  }
  // Growth stops and every lineage ends in deme 0 with migration off, so that most trees can
  // finish.
  for (int d = 0; d < numDemes; ++d) {
    model->addEvent("100000 " + std::to_string(d) + " " + std::to_string(d) + " 0 1 0 keep");
  }
  for (int d = 1; d < numDemes; ++d) model->addEvent("100000 " + std::to_string(d) + " 0 1 1 keep keepnomig");
  for (int d = 0; d < numDemes; ++d) {
    text << " | deme " << d << ": sample " << samples[d] << " size " << model->sizes[d] << " growth "
         << model->growth[d] << " age " << model->ages[d] << " F " << model->inbreeding[d];
  }
  for (int m = 0; m < 3; ++m) {
    text << " | matrix " << m << ":";
    for (int i = 0; i < numDemes; ++i) {
      for (int j = 0; j < numDemes; ++j) text << " " << model->matrices[m].rows[i][j];
    }
  }
  description = text.str();
  return model;
}

}  // namespace

TEST(TDemeCollection_coalescent, RandomModelsBuildWellFormedTrees) {
  Rng rng(4242);
  int completed = 0, attempted = 0;
  long totalSteps = 0;  // steps at which verify() ran
  for (int m = 0; m < 300; ++m) {
    std::string description;
    std::unique_ptr<EngineModel> model = randomModel(rng, 1000 + m, description);
    if (model->setUp() != 1) continue;
    const TTree& tree = model->coll.genealogy.tree;
    Verifier checks;
    checks.attach(model->coll);
    for (int rep = 0; rep < 20; ++rep) {
      for (bool freqData : {false, true}) {
        ++attempted;
        testing::internal::CaptureStderr();
        int result = freqData ? model->coll.buildTreeNoRecContinousTimeForFreqData()
                              : model->coll.buildTreeNoRecContinousTime();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(listsAreConsistent(model->coll)) << "model " << m << description;
        ASSERT_EQ(checks.firstViolation, "") << "model " << m << (freqData ? " (FREQ)" : "") << description;
        if (result == 1) {
          ++completed;
          std::vector<int> seen(tree.numNodes(), 0);
          int tips = 0;
          bool ok = tree.root != nullptr && tree.root->ancestor == nullptr;
          if (ok) walk(tree.root, seen, tips, ok);
          ASSERT_TRUE(ok) << "model " << m << description;
          ASSERT_EQ(tips, tree.n) << "model " << m << description;
          ASSERT_EQ(tree.newNodeCount, tree.n - 1) << "model " << m << description;
          ASSERT_EQ(model->coll.count_all_lineages(), 1) << "model " << m << description;
          for (int k = 0; k < tree.n; ++k) {
            const TNode& tip = tree.node(k);
            double age = model->ages[tip.samplingDeme];
            ASSERT_EQ(tip.time, std::trunc(age) / TDemeCollection::CTTimeUnit) << "model " << m << description;
          }
        } else {
          ASSERT_LE(result, 0) << "model " << m << description;
        }
        model->coll.reset(model->sizes, model->growth);
      }
    }
    totalSteps += checks.steps;
  }
  // Most models complete: a failure needs a deme of size 0 or a lineage stranded by the events.
  EXPECT_GT(completed, attempted / 2);
  EXPECT_GT(totalSteps, 2 * attempted);  // verify() ran between the steps of every tree
}

TEST(TDemeCollection_recombination, RandomModelsReplayWellFormedTrees) {
  // The same random models as recombining chromosomes: the recorded first tree, then markers cut
  // by one to three recombinations each, the tree replayed every time. verify() holds between all
  // steps of the builder and of every replay, and every replayed tree is complete.
  const QuietConsole quiet;
  Rng rng(777);
  int replays = 0, failedReplays = 0, firstTrees = 0;
  for (int m = 0; m < 200; ++m) {
    std::string description;
    std::unique_ptr<EngineModel> model = randomModel(rng, 5000 + m, description);
    if (model->setUp() != 1) continue;
    TDemeCollection& coll = model->coll;
    coll.genealogy.recombining = true;
    Verifier checks;
    checks.attach(coll);
    testing::internal::CaptureStderr();
    const int first = coll.buildFirstTreeForRecCT(0);
    if (first != 1) {
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(checks.firstViolation, "") << "model " << m << description;
      continue;
    }
    ++firstTrees;
    for (int marker = 1; marker <= 25; ++marker) {
      const int nRec = 1 + rng.below(3);
      coll.genealogy.tree.locateRecombinationsOnTreeC(nRec, coll.genealogy.tree.root->calcTreeSizeC(), &coll);
      const int replayed = coll.replayBuildTreeWithRecs(marker);
      ASSERT_EQ(checks.firstViolation, "") << "model " << m << " marker " << marker << description;
      std::string why;
      ASSERT_TRUE(coll.genealogy.verify(&why)) << "model " << m << " marker " << marker << ": " << why << description;
      if (replayed != 1) {
        ++failedReplays;
        break;
      }
      ++replays;
      const TTree& tree = coll.genealogy.tree;
      std::vector<int> seen(tree.numNodes(), 0);
      int tips = 0;
      bool ok = tree.root != nullptr && tree.root->ancestor == nullptr;
      if (ok) walk(tree.root, seen, tips, ok);
      ASSERT_TRUE(ok) << "model " << m << " marker " << marker << description;
      ASSERT_EQ(tips, tree.n) << "model " << m << description;
      ASSERT_EQ(tree.newNodeCount, tree.n - 1) << "model " << m << description;
      for (int k = 0; k < tree.n; ++k) {
        const TNode& tip = tree.node(k);
        ASSERT_EQ(tip.time, std::trunc(model->ages[tip.samplingDeme]) / TDemeCollection::CTTimeUnit)
            << "model " << m << description;
      }
    }
    testing::internal::GetCapturedStderr();
  }
  EXPECT_GT(firstTrees, 50);
  // Most replays finish: one fails only when a recombinant lineage is stranded (a deme of size 0,
  // or left behind by a partial move with no migration and no later event).
  EXPECT_GT(replays, 20 * firstTrees / 2);
  std::printf("  %d first trees, %d replays, %d replays that could not finish\n", firstTrees, replays, failedReplays);
}
