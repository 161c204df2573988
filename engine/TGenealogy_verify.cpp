// Invariants of a genealogy between two of its steps.

#include <sstream>
#include <string>
#include <vector>

#include "engine/TGenealogy.h"

namespace {

// Collects the first violation; later checks are skipped once one is found.
class Checker {
public:
  // why may be null; the verdict is then kept without building any message.
  explicit Checker(std::string* why) : why_(why) {}
  bool ok() const { return ok_; }
  template <class... Parts>
  bool require(bool condition, const Parts&... parts) {
    // Once a violation is found, every later require returns false and writes nothing, so *why
    // holds only the first one. The caller still evaluates the condition and the parts before the
    // call, so a check that dereferences a pointer must be guarded by check.ok() or a return
    // first.
    if (!ok_ || condition) return ok_;
    ok_ = false;
    if (why_) {
      std::ostringstream os;
      (os << ... << parts);
      *why_ = os.str();
    }
    // The failing condition itself also gives false, so a caller may branch on the result.
    return false;
  }

private:
  std::string* why_;
  bool ok_ = true;
};

// A lineage list agrees with the positions its nodes store and with the deme they are in.
void checkList(Checker& check, const TNodeArray& list, int TNode::*position, const char* name, int d, const TTree& tree,
               bool sameDeme) {
  // The loop stops at the first violation, so a long list with one bad slot reports only that
  // slot.
  for (int i = 0; i < list.size() && check.ok(); ++i) {
    const TNode* node = list[i];
    check.require(node != nullptr, name, " of deme ", d, ": slot ", i, " is empty");
    // The return is needed because the next checks dereference node, and their arguments are
    // evaluated even after the check has failed.
    if (!check.ok()) return;
    // pos must index the tree's record array, and that record must be this very node. A pointer
    // into another tree's storage fails here even when its pos is in range.
    check.require(node->pos >= 0 && node->pos < tree.nodes.used && node == &tree.nodes.nodes[node->pos], name,
                  " of deme ", d, ": slot ", i, " does not hold a node of the tree");
    // The member pointer picks posInVNL or posInVNLR, so one routine serves both lists. For
    // example, the node at slot 2 of VNL must store posInVNL == 2.
    check.require(node->*position == i, name, " of deme ", d, ": node ", node->pos, " stores position ",
                  node->*position, " but sits at ", i);
    // The deme test is skipped for VNLR outside a replay.
    if (sameDeme) {
      check.require(node->deme == d, name, " of deme ", d, ": node ", node->pos, " is in deme ", node->deme);
    }
  }
}

// The lists of a deme during a replay: VNLR holds the lineages of the tree being built (normal ones
// also in VNL, recombinant ones also in the pool), VNL the normal lineages and the ghosts that
// follow the previous tree's history.
void checkReplayLists(Checker& check, const TGenealogy& g, const TDeme& deme) {
  const int d = deme.demeID;
  const TTree& tree = g.tree;
  // During a replay, numLineages counts VNLR, not VNL, because VNL may also hold ghosts.
  check.require(deme.numLineages == deme.VNLR.size(), "deme ", d, " counts ", deme.numLineages,
                " lineages but its VNLR holds ", deme.VNLR.size());
  check.require(deme.numRecombinantLineages == deme.recombinantPool.size(), "deme ", d, " counts ",
                deme.numRecombinantLineages, " recombinant lineages but its pool holds ", deme.recombinantPool.size());
  checkList(check, deme.VNLR, &TNode::posInVNLR, "VNLR", d, tree, true);
  for (int i = 0; i < deme.VNLR.size() && check.ok(); ++i) {
    const TNode* node = deme.VNLR[i];
    // Ghosts (invalid nodes) may sit in VNL only, never in VNLR.
    check.require(!node->invalid, "VNLR of deme ", d, ": node ", node->pos, " is a ghost");
    check.require(node->ancestor == nullptr, "VNLR of deme ", d, ": lineage ", node->pos, " has already coalesced");
    if (node->recombinant) {
      check.require(node->posInVNL == -1, "VNLR of deme ", d, ": recombinant node ", node->pos, " stores VNL slot ",
                    node->posInVNL);
    } else {
      // A normal VNLR lineage must be found again at the VNL slot it stores.
      check.require(node->posInVNL >= 0 && node->posInVNL < deme.VNL.size() && deme.VNL[node->posInVNL] == node,
                    "VNLR of deme ", d, ": normal node ", node->pos, " is not at its VNL slot ", node->posInVNL);
    }
  }
  for (int i = 0; i < deme.recombinantPool.size() && check.ok(); ++i) {
    const TNode* node = deme.recombinantPool[i];
    // node is tested first, so a null slot fails without being dereferenced.
    check.require(node && node->recombinant && node->posInVNLR >= 0 && node->posInVNLR < deme.VNLR.size() &&
                      deme.VNLR[node->posInVNLR] == node,
                  "recombinant pool of deme ", d, ": slot ", i, " does not hold a recombinant lineage of VNLR");
  }
  for (int i = 0; i < deme.VNL.size() && check.ok(); ++i) {
    const TNode* node = deme.VNL[i];
    check.require(node != nullptr, "VNL of deme ", d, ": slot ", i, " is empty");
    // The return keeps the following checks from dereferencing a null slot.
    if (!check.ok()) return;
    check.require(node->posInVNL == i, "VNL of deme ", d, ": node ", node->pos, " stores position ", node->posInVNL,
                  " but sits at ", i);
    check.require(node->deme == d, "VNL of deme ", d, ": node ", node->pos, " is in deme ", node->deme);
    // An invalid VNL entry must lie in one of this genealogy's ghost chunks and must have no VNLR
    // slot.
    if (node->invalid) {
      check.require(g.isGhostNode(node) && node->posInVNLR == -1, "VNL of deme ", d, ": slot ", i,
                    " holds a ghost that is not one of the genealogy's");
    } else {
      check.require(!node->recombinant, "VNL of deme ", d, ": node ", node->pos, " is recombinant");
      check.require(node->pos >= 0 && node->pos < tree.nodes.used && node == &tree.nodes.nodes[node->pos],
                    "VNL of deme ", d, ": slot ", i, " does not hold a node of the tree");
      // Together with the VNLR loop above, this links normal lineages both ways between VNL and
      // VNLR.
      check.require(node->posInVNLR >= 0 && node->posInVNLR < deme.VNLR.size() && deme.VNLR[node->posInVNLR] == node,
                    "VNL of deme ", d, ": normal node ", node->pos, " is not at its VNLR slot ", node->posInVNLR);
    }
  }
}

}  // namespace

// lineages, recombinants and activeFlags are summed over the demes and compared with the
// genealogy's counters after the loop.
bool TGenealogy::verify(std::string* why) const {
  Checker check(why);
  int lineages = 0;
  int recombinants = 0;
  int activeFlags = 0;
  for (int d = 0; d < numDemes && check.ok(); ++d) {
    const TDeme& deme = demes[d];
    check.require(deme.demeID == d, "deme ", d, " has id ", deme.demeID);
    // lineagesInVNLR decides which count rules apply to every deme.
    if (lineagesInVNLR) {
      checkReplayLists(check, *this, deme);
    } else {
      check.require(deme.numLineages == deme.VNL.size(), "deme ", d, " counts ", deme.numLineages,
                    " lineages but its list holds ", deme.VNL.size());
      checkList(check, deme.VNL, &TNode::posInVNL, "VNL", d, tree, true);
      // Outside a replay, VNLR entries on a recombining chromosome are checked only for position,
      // not for deme.
      if (recombining) checkList(check, deme.VNLR, &TNode::posInVNLR, "VNLR", d, tree, false);
    }
    for (int i = 0; i < deme.VNL.size() && check.ok(); ++i) {
      check.require(deme.VNL[i]->ancestor == nullptr, "VNL of deme ", d, ": lineage ", deme.VNL[i]->pos,
                    " has already coalesced");
    }
    lineages += deme.numLineages;
    recombinants += deme.numRecombinantLineages;
    // For example, deme 3 with activeIndex 1 needs numActiveDemes >= 2 and activeDemes[1] == 3.
    // Distinct active demes therefore occupy distinct slots.
    if (deme.activeIndex != -1) {
      ++activeFlags;
      check.require(deme.activeIndex < numActiveDemes && activeDemes[deme.activeIndex] == d, "deme ", d,
                    " has active index ", deme.activeIndex, " but that slot of the active list does not hold it");
    }
    // An inactive deme must hold no lineage.
    check.require(deme.numLineages == 0 || deme.activeIndex != -1, "deme ", d, " holds ", deme.numLineages,
                  " lineages but is not active");
    if (lineagesInVNLR) {
      // During a replay, a deme holding only ghosts or other entries must still be active.
      check.require(!deme.holdsReplayLineages() || deme.activeIndex != -1, "deme ", d, " holds ", deme.VNL.size(),
                    " VNL and ", deme.VNLR.size(), " VNLR entries but is not active");
    }
  }
  if (lineagesInVNLR) {
    check.require(recombinants == numRecombinantLineages, "the genealogy counts ", numRecombinantLineages,
                  " recombinant lineages but the demes hold ", recombinants);
  }
  check.require(numActiveDemes >= 0 && numActiveDemes <= numDemes, "active list counts ", numActiveDemes, " demes of ",
                numDemes);
  // Each active deme has its own slot below numActiveDemes, and their count equals numActiveDemes,
  // so those slots hold exactly the active demes.
  check.require(activeFlags == numActiveDemes, "active list counts ", numActiveDemes, " demes but ", activeFlags,
                " demes say they are active");
  // For example, 10 lineages in demes and 4 ancient ones waiting require linRemaining 10 and
  // totalLineages 14.
  check.require(linRemaining == lineages, "linRemaining is ", linRemaining, " but the demes hold ", lineages,
                " lineages");
  check.require(totalLineages == lineages + waitingAncientLineages, "totalLineages is ", totalLineages, " but ",
                lineages, " lineages are in demes and ", waitingAncientLineages, " wait");

  // The tree: tips first, then the internal nodes made so far, each above its two children.
  const int used = tree.n + tree.newNodeCount;
  // used counts the tips plus the internal nodes made so far, and it cannot exceed the records the
  // tree holds.
  check.require(used <= tree.nodes.used, "the tree uses ", used, " records of ", tree.nodes.used);
  for (int k = 0; k < used && check.ok(); ++k) {
    const TNode& node = tree.nodes.nodes[k];
    // Tips occupy the first n slots and must have no descendants.
    if (k < tree.n) {
      check.require(!node.desc1 && !node.desc2, "tip ", k, " has descendants");
    } else {
      check.require(node.desc1 && node.desc2, "internal node ", k, " lacks a descendant");
      // The break is needed because the loop below dereferences both children.
      if (!check.ok()) break;
      for (const TNode* child : {node.desc1, node.desc2}) {
        // The child must name this node back, and its time must not exceed the node's time.
        check.require(child->ancestor == &node, "node ", child->pos, " below node ", k, " names node ",
                      child->ancestor ? child->ancestor->pos : -1, " as its ancestor");
        check.require(child->time <= node.time, "node ", child->pos, " (time ", child->time,
                      ") is older than its ancestor ", k, " (time ", node.time, ")");
      }
    }
    // This applies to tips and internal nodes alike: an ancestor link must be matched by a
    // descendant link.
    if (node.ancestor) {
      check.require(node.ancestor->desc1 == &node || node.ancestor->desc2 == &node, "node ", k, " names node ",
                    node.ancestor->pos, " as its ancestor, which does not name it back");
    }
  }
  // Before an ancient sample enters, the root may be the common ancestor of the lineages so far.
  if (tree.root) check.require(tree.root->ancestor == nullptr, "the root has an ancestor");
  // A root is required only after at least one coalescence, so a single sampled lineage with no
  // internal node passes.
  if (totalLineages == 1 && tree.newNodeCount > 0) {
    check.require(tree.root != nullptr, "one lineage is left but no root is set");
  }
  return check.ok();
}

// The test is an address range check over each chunk of ghostChunkSize nodes. Its cost grows with
// the number of chunks, not the number of ghosts.
bool TGenealogy::isGhostNode(const TNode* node) const {
  for (const auto& chunk : ghostChunks) {
    if (node >= chunk.get() && node < chunk.get() + ghostChunkSize) return true;
  }
  return false;
}
