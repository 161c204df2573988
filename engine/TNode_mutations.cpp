// Node routines of the mutation models: each node writes its state at the site's column, taken
// from its parent's state at that column and changed by the mutations of its own branch.

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>

#include "engine/TDemeCollection.h"
#include "engine/TNode.h"
#include "engine/errorMessage.h"
#include "engine/nucleotideTable.h"
#include "foundation/GlobalRandom.h"
#include "foundation/interruption.h"
#include "foundation/MY_TArrayAsVector.h"

namespace {

constexpr long minState = SHRT_MIN;
constexpr long maxState = SHRT_MAX;

// A Poisson count as an int (counts beyond INT_MAX are cut there).
int countFrom(double value) { return value < static_cast<double>(INT_MAX) ? static_cast<int>(value) : INT_MAX; }

// Mutations on the branch from `node` down to `child`.
int branchMutationCount(const TNode& node, const TNode& child, double mutRate, GlobalRandom& g) {
  // Draw: Poisson number of mutations on the branch.
  return countFrom(g.PoissonDistributionValue((node.time - child.time) * mutRate * TDemeCollection::CTTimeUnit));
}

// Size of one microsatellite step under geometric parameter p > 0: P(step > k) = p^k.
long geometricStep(double p, GlobalRandom& g) {
  if (p < 1e-10 || p >= 1.0) return 1;
  // Draw: step size.
  const double u = g.NormalizedFlatDistributionValue();
  if (u == 0.0) return 1;
  const double k = std::floor(std::log(u) / std::log(p));
  // Any step this long leaves the 16-bit range or is cut by the range bounds.
  return k < 1e9 ? static_cast<long>(k) + 1 : 1000000000L;
}

// One microsatellite mutation from state s.
long microsatMutation(long s, double p, int range, long lower, long upper, GlobalRandom& g) {
  const long step = p > 0.0 ? geometricStep(p, g) : 1;
  if (range == 0) {
    // Draw: direction (the two forms of the model read it the opposite way round).
    const double u2 = g.NormalizedFlatDistributionValue();
    if (p > 0.0) return u2 >= 0.5 ? s - step : s + step;
    return u2 >= 0.5 ? s + 1 : s - 1;
  }
  long next;
  if (s == lower) {
    next = s + step;  // at a bound the state moves inward, with no draw
  } else if (s == upper) {
    next = s - step;
  } else {
    // Draw: direction.
    next = g.NormalizedFlatDistributionValue() >= 0.5 ? s + step : s - step;
  }
  return std::clamp(next, lower, upper);
}

// Sets the node's state at the column being filled; a tip's goes to the data set's site column.
// False, after a message, for a node without descendants that is not a tip of the columns.
bool writeNodeState(TNode& node, long column, short state, const char* routine, TDemeCollection& coll) {
  node.columnState = state;
  if (node.desc1 || node.desc2) return true;
  TSiteColumns& columns = coll.store.columns;
  if (node.pos < 0 || node.pos >= columns.numTips() || column < 0 || column >= columns.numColumns()) {
    writeErrorMessage([&](std::ostream& os) {
      os << "TNode::" << routine << ": node " << node.pos << " is no tip of site column " << column << std::endl;
    });
    return false;
  }
  columns.set(node.pos, column, state);
  return true;
}

}  // namespace

int TNode::newAddStandardMutation(int const& nMut, long const& column, double const& mutRate, TNode const* parent,
                                  TDemeCollection* coll) {
  const long state = (parent ? parent->columnState : 0L) + nMut;
  coll->genealogy.tree.countMutations(*this, nMut);
  if (state > maxState) {
    coll->genealogy.outOfRangeState = state;
    return 0;
  }
  if (!writeNodeState(*this, column, static_cast<short>(state), "newAddStandardMutation", *coll)) return 0;
  GlobalRandom& g = *coll->randomGenerator;
  for (TNode* child : {desc1, desc2}) {
    if (!child) continue;
    const int childMut = branchMutationCount(*this, *child, mutRate, g);
    if (!child->newAddStandardMutation(childMut, column, mutRate, this, coll)) return 0;
  }
  return 1;
}

int TNode::newAddMicrosatMutation(int const& nMut, long const& column, double const& mutRate, int const& range,
                                  double const& geomParam, TNode const* parent, TDemeCollection* coll) {
  GlobalRandom& g = *coll->randomGenerator;
  long state = parent ? parent->columnState : 0L;
  coll->genealogy.tree.countMutations(*this, nMut);
  for (int m = 0; m < nMut; ++m) {
    // A branch may carry billions of steps: a stop asked for by a signal ends the marker as a
    // failure (said by the run).
    if ((m & 0xFFFF) == 0xFFFF && stopRequested()) return 0;
    state = microsatMutation(state, geomParam, range, coll->genealogy.microsatLowerBound,
                             coll->genealogy.microsatUpperBound, g);
  }
  if (state < minState || state > maxState) {
    coll->genealogy.outOfRangeState = state;
    return 0;
  }
  if (!writeNodeState(*this, column, static_cast<short>(state), "newAddMicrosatMutation", *coll)) return 0;
  for (TNode* child : {desc1, desc2}) {
    if (!child) continue;
    const int childMut = branchMutationCount(*this, *child, mutRate, g);
    if (!child->newAddMicrosatMutation(childMut, column, mutRate, range, geomParam, this, coll)) return 0;
  }
  return 1;
}

void TNode::setTipStatesBelow(long column, short state, TDemeCollection& coll) const {
  if (!desc1 && !desc2) {
    coll.store.columns.set(pos, column, state);
    return;
  }
  if (desc1) desc1->setTipStatesBelow(column, state, coll);
  if (desc2) desc2->setTipStatesBelow(column, state, coll);
}

