// Mutation models on the gene tree of a non-recombining chromosome: DNA, microsatellites,
// standard data and SNPs, one site column at a time.

#include <algorithm>
#include <climits>
#include <iostream>
#include <new>
#include <sstream>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "engine/nucleotideTable.h"
#include "foundation/GlobalRandom.h"
#include "foundation/console.h"
#include "foundation/interruption.h"

namespace {

// A Poisson count as an int (counts beyond INT_MAX are cut there).
int countFrom(double value) { return value < static_cast<double>(INT_MAX) ? static_cast<int>(value) : INT_MAX; }

void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

// The message of a node routine that met a state outside the 16-bit range.
void reportOutOfRange(const char* model, long state, long position, const TBlock& b) {
  std::ostringstream os;
  os << "TDemeCollection: the " << model << " state " << state << " at position " << position
     << " (block of positions " << b.firstPos << " to " << b.lastPos
     << ") leaves the range of allelic states (-32768 to 32767)";
  report(os.str());
}

// One DNA substitution from state s (0..3).
short dnaMutation(short s, double transitionRate, GlobalRandom& g) {
  // Draw: transition or transversion. A transition rate of 0 gives no transition, 1 only
  // transitions.
  if (g.NormalizedFlatDistributionValue() < transitionRate) return transitionOf(s);
  // Draw: which state of the other pair.
  const bool first = g.YesOrNo();
  if (s < 2) return first ? 2 : 3;
  return first ? 0 : 1;
}

// Room for `room` items (at least twice the old room when it grows, so that it seldom does),
// count 0.
template <class T>
bool makeRoom(MY_TArrayAsVector<T>& list, int room) {
  list.Flush();
  return list.limit >= room || list.Reallocate(std::max(room, std::min(2 * list.limit, INT_MAX / 2)));
}

}  // namespace

// ---- Site columns ----

void TDemeCollection::startSiteColumns(MY_TArrayAsVector<TPolymSiteInfo>* sites, long numSites) {
  long step = numSites / 5;
  const int cap = switches->numPolSitesToKeepInMemory;
  if (cap > 0) step = std::min<long>(step, cap);
  step = std::clamp<long>(step, 1, INT_MAX);
  store.curPolSitesInfo = sites;
  if (store.curPolSitesInfo) {
    store.curPolSitesInfo->Flush();
    store.curPolSitesInfo->delta = static_cast<int>(step);
  }
  // One row per tip: the gene copies whose states are written.
  store.columns.start(genealogy.tree.n);
  genealogy.tree.reserveMutatedSlots();
  genealogy.outOfMemory = false;
}

long TDemeCollection::openSiteColumn(long position, int dataType, char nucleotideRow) {
  // Every polymorphic site of every data type comes here: a stop asked for by a signal ends the
  // laying of mutations as a failure (said by the run).
  if (stopRequested()) return -1;
  if (!store.curPolSitesInfo) {
    report("TDemeCollection::openSiteColumn(): no site list for the current chromosome");
    return -1;
  }
  const int cap = switches->numPolSitesToKeepInMemory;
  if (cap > 0 && store.columns.numColumns() >= cap) {
    if (!writePolymLociToTempFiles()) {
      report("TDemeCollection::openSiteColumn(): the site columns held in memory could not be written out");
      return -1;
    }
    store.columns.clear();
  }
  TPolymSiteInfo site;
  site.position = position;
  site.dataType = dataType;
  site.nucleotideRow = nucleotideRow;
  if (!store.curPolSitesInfo->Add(site)) {
    genealogy.outOfMemory = true;
    return -1;
  }
  // DNA and SNP states are 0 to 3; the other models' need 16 bits.
  const long column = store.columns.open(dataType != DNA && dataType != SNP);
  if (column < 0) {
    --store.curPolSitesInfo->count;
    genealogy.outOfMemory = true;
  }
  return column;
}

void TDemeCollection::reportBlockFailure(int block, int chrom, const char* routine) {
  std::ostringstream os;
  if (genealogy.outOfMemory) {
    genealogy.outOfMemory = false;
    os << "Not enough memory for the sites of block " << block + 1 << " of chromosome " << chrom;
  } else {
    os << routine << ": the mutations of block " << block + 1 << " of chromosome " << chrom << " could not be laid";
  }
  report(os.str());
}

// ---- Non-recombining driver ----

int TDemeCollection::sprinkleMutationsNoRec(const TChromStructure& structure, int chrom) {
  TNode* root = genealogy.tree.root;
  if (!root) {
    report("Simulations did not converge. No MRCA found!");
    return 0;
  }
  if (consoleOutput) {
#pragma omp critical
    {
      std::cout << "MRCA time for non-recombining chromosome structure " << chrom << ": "
                << static_cast<long>(root->time * CTTimeUnit) << "\n";
    }
  }
  genealogy.tree.resetMutationCounts();
  for (int b = 0; b < structure.numBlocks; ++b) {
    const TBlock& block = structure.block(b);
    int done = 1;
    switch (block.dataType) {
      case DNA:
        done = sprinkleDNAMutationsNoRec(block);
        break;
      case MICROSAT:
        done = sprinkleMicrosatMutationsNoRec(block);
        break;
      case SNP:
        done = sprinkleSNPMutationsNoRec(block);
        break;
      case STANDARD:
        done = sprinkleStandardMutationsNoRec(block);
        break;
      default:  // RFLP and FREQ blocks carry no site
        break;
    }
    if (!done) {
      reportBlockFailure(b, chrom, "TDemeCollection::sprinkleMutationsNoRec()");
      return 0;
    }
  }
  return 1;
}

// ---- DNA ----

int TDemeCollection::sprinkleDNAMutationsNoRec(TBlock const& b) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::sprinkleDNAMutationsNoRec(): the tree has no root");
    return 0;
  }
  return sprinkleDNAMutationsNoRec(b.firstPos, b.lastPos + 1, b.mutRate, b.transitionRate,
                                   genealogy.tree.root->calcTreeSizeC());
}

int TDemeCollection::sprinkleDNAMutationsNoRec(long const& first, long const& end, double const& mutRate,
                                               double const& transitionRate, double const& treeLength) {
  if (end <= first) return 1;
  TNode* root = genealogy.tree.root;
  if (!root) {
    report("TDemeCollection::sprinkleDNAMutationsNoRec(): the tree has no root");
    return 0;
  }
  GlobalRandom& g = *randomGenerator;
  const long numSites = end - first;
  // Draw: number of hits on the segment.
  const int hits = countFrom(
      g.PoissonDistributionValue(treeLength * mutRate * static_cast<double>(numSites) * CTTimeUnit));
  genealogy.mutationCounter = hits;
  if (hits == 0) return 1;
  if (!startDNAWalk()) return 0;
  if (!makeRoom(genealogy.dnaHitPositions, hits) || !makeRoom(genealogy.dnaHitTimes, hits)) {
    genealogy.outOfMemory = true;
    return 0;
  }
  for (int h = 0; h < hits; ++h) {
    // Draw: site of hit h.
    const long position = static_cast<long>(g.NormalizedFlatDistributionValue() * static_cast<double>(numSites) +
                                            static_cast<double>(first));
    genealogy.dnaHitPositions.Add(std::min(position, end - 1));
  }
  long* positions = genealogy.dnaHitPositions.data;
  std::sort(positions, positions + hits);
  const bool infiniteSites = switches->useInfiniteSiteModel != 0;
  for (int h = 0; h < hits;) {
    int next = h + 1;
    if (!infiniteSites) {
      while (next < hits && positions[next] == positions[h]) ++next;
    }
    const int siteHits = next - h;
    genealogy.dnaHitTimes.Flush();
    for (int k = 0; k < siteHits; ++k) {
      // Draw: time of hit k on the tree, as a length along the pre-order walk.
      genealogy.dnaHitTimes.Add(g.NormalizedFlatDistributionValue() * treeLength);
    }
    std::sort(genealogy.dnaHitTimes.data, genealogy.dnaHitTimes.data + siteHits);
    // Draw: nucleotide row of the site.
    const char row = static_cast<char>(g.NormalizedFlatDistributionValue() * numNucleotideRows);
    const long column = openSiteColumn(positions[h], DNA, row);
    if (column < 0) return 0;
    if (!layDNAHits(column, siteHits, genealogy.dnaHitTimes, transitionRate)) return 0;
    h = next;
  }
  return 1;
}

int TDemeCollection::startDNAWalk() {
  TGenealogy& g = genealogy;
  g.dnaWalkNodes.clear();
  g.dnaWalkLengths.clear();
  g.dnaWalkPending.clear();
  const TNode* root = g.tree.root;
  if (!root) return 1;
  // Room for every node, so that the walk never grows its lists.
  const std::size_t nodes = static_cast<std::size_t>(g.tree.numNodes());
  try {
    g.dnaWalkNodes.reserve(nodes);
    g.dnaWalkLengths.reserve(nodes);
    g.dnaWalkPending.reserve(nodes);
  } catch (const std::bad_alloc&) {
    g.outOfMemory = true;
    return 0;
  }
  if (root->desc2) g.dnaWalkPending.emplace_back(root->desc2, root);
  if (root->desc1) g.dnaWalkPending.emplace_back(root->desc1, root);
  return 1;
}

long TDemeCollection::dnaWalkBranchAt(double t) {
  TGenealogy& g = genealogy;
  std::vector<double>& lengths = g.dnaWalkLengths;
  // The walk goes on until the summed lengths reach t: the branch is the first one there.
  while ((lengths.empty() || lengths.back() < t) && !g.dnaWalkPending.empty()) {
    const auto [node, parent] = g.dnaWalkPending.back();
    g.dnaWalkPending.pop_back();
    lengths.push_back((lengths.empty() ? 0.0 : lengths.back()) + (parent->time - node->time));
    g.dnaWalkNodes.push_back(node);
    if (node->desc2) g.dnaWalkPending.emplace_back(node->desc2, node);
    if (node->desc1) g.dnaWalkPending.emplace_back(node->desc1, node);
  }
  if (lengths.empty()) return -1;  // a tree of one node has no branch
  if (lengths.back() < t) return static_cast<long>(lengths.size()) - 1;  // past the end by rounding: the last branch
  return std::lower_bound(lengths.begin(), lengths.end(), t) - lengths.begin();
}

int TDemeCollection::layDNAHits(long column, int nHits, const MY_TArrayAsVector<double>& hitTimes,
                                double transitionRate) {
  GlobalRandom& g = *randomGenerator;
  const long mark = ++genealogy.dnaSiteMark;
  for (int h = 0; h < nHits;) {
    const long branch = dnaWalkBranchAt(hitTimes[h]);
    if (branch < 0) return 1;
    TNode& node = *genealogy.dnaWalkNodes[static_cast<std::size_t>(branch)];
    // The state the node inherits: that of its nearest ancestor hit at this site (hits come in
    // the order of the walk, ancestors first), else the root's 0.
    short state = 0;
    if (h > 0) {
      for (const TNode* up = node.ancestor; up; up = up->ancestor) {
        if (up->columnMark == mark) {
          state = up->columnState;
          break;
        }
      }
    }
    // Every hit on this branch, in time order.
    const double end = genealogy.dnaWalkLengths[static_cast<std::size_t>(branch)];
    const bool last = branch + 1 == static_cast<long>(genealogy.dnaWalkNodes.size()) && genealogy.dnaWalkPending.empty();
    do {
      state = dnaMutation(state, transitionRate, g);
      genealogy.tree.countMutations(node, 1);
      ++h;
    } while (h < nHits && (hitTimes[h] <= end || last));
    node.columnMark = mark;
    node.columnState = state;
    // Tips below take the node's state; the hits further down the walk, below it, come after.
    node.setTipStatesBelow(column, state, *this);
  }
  return 1;
}

// ---- Microsatellites ----

int TDemeCollection::setMicrosatBounds(int rangeConstraint) {
  if (rangeConstraint < 0) {
    std::ostringstream os;
    os << "TDemeCollection: the microsatellite range constraint " << rangeConstraint << " is negative";
    report(os.str());
    return 0;
  }
  if (rangeConstraint == 0) {
    genealogy.microsatLowerBound = genealogy.microsatUpperBound = 0;
  } else if (rangeConstraint % 2 == 0) {
    genealogy.microsatLowerBound = 1 - rangeConstraint / 2;
    genealogy.microsatUpperBound = rangeConstraint / 2;
  } else {
    genealogy.microsatLowerBound = -(rangeConstraint - 1) / 2;
    genealogy.microsatUpperBound = (rangeConstraint - 1) / 2;
  }
  return 1;
}

int TDemeCollection::sprinkleMicrosatMutationsNoRec(TBlock const& b) {
  if (!setMicrosatBounds(b.rangeConstraint)) return 0;
  for (long k = 0; k < b.numMarkers; ++k) {
    if (!sprinkleMicrosatMarker(b.firstPos + k, b)) return 0;
  }
  return 1;
}

int TDemeCollection::sprinkleMicrosatMarker(long position, TBlock const& b) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::sprinkleMicrosatMarker(): the tree has no root");
    return 0;
  }
  const long column = openSiteColumn(position, MICROSAT);
  if (column < 0) return 0;
  genealogy.outOfRangeState = 0;
  if (!genealogy.tree.root->newAddMicrosatMutation(0, column, b.mutRate, b.rangeConstraint, b.geomParam, nullptr,
                                                   this)) {
    if (genealogy.outOfRangeState != 0) reportOutOfRange("microsatellite", genealogy.outOfRangeState, position, b);
    return 0;
  }
  return 1;
}

// ---- Standard data ----

int TDemeCollection::sprinkleStandardMutationsNoRec(TBlock const& b) {
  for (long k = 0; k < b.numMarkers; ++k) {
    if (!sprinkleStandardMarker(b.firstPos + k, b)) return 0;
  }
  return 1;
}

int TDemeCollection::sprinkleStandardMarker(long position, TBlock const& b) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::sprinkleStandardMarker(): the tree has no root");
    return 0;
  }
  const long column = openSiteColumn(position, STANDARD);
  if (column < 0) return 0;
  genealogy.outOfRangeState = 0;
  if (!genealogy.tree.root->newAddStandardMutation(0, column, b.mutRate, nullptr, this)) {
    if (genealogy.outOfRangeState != 0) reportOutOfRange("standard", genealogy.outOfRangeState, position, b);
    return 0;
  }
  return 1;
}

// ---- SNPs ----

int TDemeCollection::writeSNPColumn(long position, TNode* mutated, short mutState) {
  if (!genealogy.tree.root) {
    report("TDemeCollection::writeSNPColumn(): the tree has no root");
    return 0;
  }
  const long column = openSiteColumn(position, SNP);
  if (column < 0) return 0;
  // The column starts at 0; the tips below the mutated branch carry the derived state.
  if (mutated) {
    genealogy.tree.countMutations(*mutated, 1);
    if (mutated != genealogy.tree.root) mutated->setTipStatesBelow(column, mutState, *this);
  }
  return 1;
}

int TDemeCollection::sprinkleSNPMutationsNoRec(TBlock const& b) {
  TNode* root = genealogy.tree.root;
  if (!root) {
    report("TDemeCollection::sprinkleSNPMutationsNoRec(): the tree has no root");
    return 0;
  }
  GlobalRandom& g = *randomGenerator;
  genealogy.storedTreeLength = root->calcTreeSizeC();
  genealogy.storedTreeLengthKnown = false;  // a measure of its own, not the recombining walk's
  const bool ascertained = switches->SNPascertainment;
  if (!ascertained) {
    genealogy.tree.clearCandidates();
    root->countDescNew();
  }
  bool useMinFreq = true;  // cleared for the rest of the block once no branch reaches minFreq
  long numSNPs = 0;
  long position = b.firstPos;
  for (long k = 0; k < b.numMarkers; ++k, ++position) {
    if ((k & 4095) == 0 && stopRequested()) return 0;  // markers without a SNP open no column
    int m = 1;
    if (b.mutRate > 0.0) {
      // Draw: SNPs at this marker.
      m = countFrom(g.PoissonDistributionValue(b.mutRate * genealogy.storedTreeLength * CTTimeUnit));
      if (m < 1) continue;
    }
    if (!switches->useInfiniteSiteModel) m = 1;
    for (int i = 0; i < m; ++i) {
      TNode* mutated = nullptr;
      short mutState = 1;
      if (ascertained) {
        mutState = 3;
        // Draw: point of the ascertained branches where the SNP falls.
        const double target = g.NormalizedFlatDistributionValue() * genealogy.ascertainedTreeLength;
        if (genealogy.tree.ascRoot) {
          double acc = 0.0;
          genealogy.tree.ascRoot->locateRootNodeForAscertainedSNP(target, acc, mutated, this);
        }
      } else {
        if (useMinFreq) mutated = genealogy.tree.getRootNodeForMutation(b.minFreq, this);
        if (!mutated) {
          if (useMinFreq) {
            useMinFreq = false;
            genealogy.tree.clearCandidates();
          }
          mutState = 2;
          mutated = genealogy.tree.getRootNodeForMutation(0.0, this);
        }
        if (genealogy.outOfMemory) return 0;
      }
      if (!writeSNPColumn(position, mutated, mutState)) return 0;
      ++numSNPs;
    }
  }
  genealogy.mutationCounter += numSNPs;
  return 1;
}

// ---- Invariants ----

bool TDemeCollection::verifySiteColumns(std::string* why) const {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const long held = store.columns.numColumns();
  if (!store.curPolSitesInfo) return held == 0 || fail("columns are held but there is no site list");
  const MY_TArrayAsVector<TPolymSiteInfo>& sites = *store.curPolSitesInfo;
  if (held > sites.count) {
    return fail(std::to_string(held) + " columns held for " + std::to_string(sites.count) + " sites");
  }
  if (held > 0 && store.columns.numTips() != genealogy.tree.n) {
    return fail("columns of " + std::to_string(store.columns.numTips()) + " gene copies for a tree of " +
                std::to_string(genealogy.tree.n) + " tips");
  }
  const int cap = switches->numPolSitesToKeepInMemory;
  if (cap > 0 && held > cap) {
    return fail(std::to_string(held) + " columns held above the cap of " + std::to_string(cap));
  }
  for (int k = 1; k < sites.count; ++k) {
    if (sites[k].position < sites[k - 1].position) {
      return fail("site " + std::to_string(k) + " lies at position " + std::to_string(sites[k].position) +
                  ", before the site ahead of it (" + std::to_string(sites[k - 1].position) + ")");
    }
  }
  for (int k = 0; k < sites.count; ++k) {
    const bool dna = sites[k].dataType == DNA;
    if (sites[k].nucleotideRow < 0 || sites[k].nucleotideRow >= (dna ? numNucleotideRows : 1)) {
      return fail("site " + std::to_string(k) + " has nucleotide row " + std::to_string(sites[k].nucleotideRow));
    }
  }
  // DNA and SNP states are 0..3; 8-bit columns hold nothing but such sites.
  const int firstHeld = sites.count - static_cast<int>(held);
  for (long c = 0; c < held; ++c) {
    const int type = sites[firstHeld + static_cast<int>(c)].dataType;
    if (type != DNA && type != SNP && !store.columns.wide()) {
      return fail("column " + std::to_string(c) + " of a site of type " + std::to_string(type) + " is 8-bit");
    }
    for (int t = 0; t < store.columns.numTips() && (type == DNA || type == SNP); ++t) {
      const short state = store.columns.get(t, c);
      if (state < 0 || state > 3) {
        return fail("tip " + std::to_string(t) + " has state " + std::to_string(state) + " at column " +
                    std::to_string(c) + " of a DNA or SNP site");
      }
    }
  }
  return true;
}
