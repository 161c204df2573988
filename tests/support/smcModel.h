#pragma once

#include <initializer_list>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

// Helpers of the tests of the sequentially Markov variants of the replay (EngineModel::switches
// choose them: pureSMC, SMC2).

// One deme whose tips `cut` have left the recorded history at CT time t (ghosts in VNL, the tips in
// the recombinant pool), as a replay leaves them; the other tips are normal lineages.
struct CutDeme : EngineModel {
  std::vector<TRecLocation> locations;
  CutDeme(int tips, std::initializer_list<int> cut, double t, long seed) : EngineModel({tips}, seed) {
    EXPECT_EQ(setUp(), 1);
    coll.genealogy.recombining = true;
    coll.createRecBranchArray();
    locations.resize(cut.size());
    restart(cut, t);
  }
  void restart(std::initializer_list<int> cut, double t) {
    coll.reset(sizes, growth);
    coll.genealogy.lineagesInVNLR = true;
    activatePresentDemes();
    coll.genealogy.linRemaining = coll.genealogy.totalLineages = coll.genealogy.tree.n;
    coll.genealogy.ghostsUsed = 0;
    if (coll.genealogy.currentEventLog) coll.genealogy.currentEventLog->Flush();
    int k = 0;
    for (int tip : cut) {
      TRecBranch& branch = coll.genealogy.recBranches[static_cast<size_t>(tip)];
      branch.node = this->tip(tip);
      branch.index = tip;
      TRecLocation& loc = locations[static_cast<size_t>(k++)];
      loc.time = t;
      loc.branch = &branch;
      (void)coll.implementRecombEventSMC2(this->tip(tip), t, loc);
    }
  }
  TNode* ghost(int tip) { return coll.genealogy.recBranches[static_cast<size_t>(tip)].node; }
};

