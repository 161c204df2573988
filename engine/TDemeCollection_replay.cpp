// Replay of the recorded history of the previous tree along a chromosome: the tree of the next
// marker follows that history except where recombinations cut its branches (the body of the
// replay itself is in TDemeCollection_replay.h).

#include <cstdio>
#include <iostream>

#include "engine/TDemeCollection_replay.h"
#include "foundation/console.h"

// The replay's records before time `before` (the first recombination) remake the previous tree's
// nodes, which stand in their slots: only the lineage lists, counters and log follow them, up to
// the previous root or the first historical event. Starts after checkpoint `from` when given (the
// state startTree restored); with `checkpoints`, saves one as the lineages fall to each power of
// two. Returns the number of records done, which the new log keeps; t becomes the last one's time.
int TDemeCollection::fastForwardReplay(double before, int lastCoalescence, double& t,
                                       const TGenealogy::ReplayCheckpoint* from, bool checkpoints) {
  TGenealogy& g = genealogy;
  const MY_TArrayAsVector<TTinyEvent>& log = *g.currentEventLog;
  for (int d = 0; d < g.numDemes; ++d) g.demes[d].VNLR.clear();
  int record = 0;
  if (from) {
    record = from->record;
    t = from->lastTime;
  }
  for (; record < log.count && record != lastCoalescence; ++record) {
    const TTinyEvent& e = log[record];
    if (!(e.time < before)) break;
    if (e.type == TINY_COALESCENCE) {
      if (e.deme < 0 || e.deme >= g.numDemes) break;
      TDeme& deme = g.demes[e.deme];
      if (e.pos1 < 0 || e.pos2 < 0 || e.pos1 > deme.VNL.lastIndex || e.pos2 > deme.VNL.lastIndex) break;
      const TNode* standing = g.nextInternalNode();
      TNode* a = deme.VNL[e.pos1];
      TNode* b = deme.VNL[e.pos2];
      // The previous tree made this very node from these lineages: it is made again in its slot.
      if (!standing || standing->desc1 != a || standing->desc2 != b || standing->time != e.time || a == b) break;
      TNode* node = g.newReplayNode(a, b, deme, e.time);
      a->posInVNL = b->posInVNL = -1;
      deme.VNL[e.pos1] = node;
      node->posInVNL = e.pos1;
      deme.VNL.removeAt(e.pos2, &TNode::posInVNL);
      const int branch = g.tree.n + g.recCoalescencesReplayed++;
      node->recordIndex = branch;
      if (branch < static_cast<int>(g.recBranches.size())) g.recBranches[static_cast<size_t>(branch)].node = node;
      const int left = g.linRemaining;
      if (checkpoints && left >= replayCheckpointMinLineages && (left & (left - 1)) == 0) {
        saveReplayCheckpoint(record + 1, e.time);
      }
    } else if (e.type == TINY_MIGRATION) {
      if (e.deme < 0 || e.deme >= g.numDemes || e.deme2 < 0 || e.deme2 >= g.numDemes || e.deme == e.deme2 ||
          e.pos1 < 0 || e.pos1 > g.demes[e.deme].VNL.lastIndex) {
        break;
      }
      TDeme& source = g.demes[e.deme];
      TDeme& sink = g.demes[e.deme2];
      const bool sinkWasEmpty = sink.VNL.size() == 0;
      TNode* migrant = source.VNL.removeAt(e.pos1, &TNode::posInVNL);
      migrant->deme = e.deme2;
      sink.VNL.Add(migrant, &TNode::posInVNL);
      --source.numLineages;
      ++sink.numLineages;
      if (source.VNL.size() == 0) source.removeDemeFromActiveList(*this);
      if (sinkWasEmpty) {
        sink.addDemeToActiveList(*this);
        if (g.migrationOn) sink.updateMigrProbaToOtherDemes(*this);
      }
    } else {
      break;
    }
    t = e.time;
  }
  // Below the first recombination the two histories agree: the lineages of the new tree are those
  // of the previous one, in the same order, and so are the records.
  for (int d = 0; d < g.numDemes; ++d) {
    TDeme& deme = g.demes[d];
    deme.VNLR.reserve(deme.VNL.size());
    for (int i = 0; i < deme.VNL.size(); ++i) deme.VNLR.Add(deme.VNL[i], &TNode::posInVNLR);
  }
  return record;
}

void TDemeCollection::saveReplayCheckpoint(int record, double lastTime) {
  TGenealogy& g = genealogy;
  if (g.numReplayCheckpoints == static_cast<int>(g.replayCheckpoints.size())) g.replayCheckpoints.emplace_back();
  TGenealogy::ReplayCheckpoint& c = g.replayCheckpoints[static_cast<std::size_t>(g.numReplayCheckpoints++)];
  c.record = record;
  c.lastTime = lastTime;
  c.nodesMade = g.tree.newNodeCount;
  c.treeLength = g.recTreeLength;
  c.migrationPossible = g.migrationPossible;
  c.activeDemes.assign(g.activeDemes.begin(), g.activeDemes.begin() + g.numActiveDemes);
  c.demeLineages.clear();
  c.emigrationRates.clear();
  c.lineages.clear();
  for (int d = 0; d < g.numDemes; ++d) {
    const TDeme& deme = g.demes[d];
    c.demeLineages.push_back(deme.VNL.size());
    c.emigrationRates.push_back(deme.emigrationRate);
    c.lineages.insert(c.lineages.end(), deme.VNL.items, deme.VNL.items + deme.VNL.size());
  }
}

void TDemeCollection::restoreCheckpointLineages(const TGenealogy::ReplayCheckpoint& from) {
  TGenealogy& g = genealogy;
  std::size_t next = 0;
  for (int d = 0; d < g.numDemes; ++d) {
    TDeme& deme = g.demes[d];
    const int count = from.demeLineages[static_cast<std::size_t>(d)];
    deme.VNL.clear();
    deme.VNL.reserve(count);
    for (int i = 0; i < count; ++i) {
      TNode* lineage = from.lineages[next++];
      deme.VNL.Add(lineage, &TNode::posInVNL);
      // As the records before the checkpoint left it: in this deme, not coalesced yet, carrying its
      // own branch (a tip's slot, or the node's coalescence).
      lineage->deme = d;
      lineage->ancestor = nullptr;
      lineage->invalid = false;
      lineage->recombinant = false;
      lineage->recordIndex = lineage->pos;
    }
    deme.numLineages = count;
  }
}

int TDemeCollection::replayBuildTreeWithRecs(long pos) {
  if (!replayTree<TReplayVariant{}>("TDemeCollection::replayBuildTreeWithRecs: ")) return 0;
  const int numLocations = genealogy.tree.recLocations ? genealogy.tree.numRecLocations : 0;
  writeMarkerTreeLine(pos, numLocations);
  // The positions are written only in the project file: without one, they are only counted.
  if (switches->outputVeldra) {
    for (int i = 0; i < numLocations; ++i) {
      TRecPosInfo info;
      info.chromosome = store.curChromosome;
      info.position = pos;
      store.recPositions.Add(info);
    }
  }
  store.totRecombEvents += numLocations;
  return 1;
}

void TDemeCollection::writeMarkerTreeLine(long pos, int recs) {
  if (!consoleOutput || !genealogy.tree.root) return;
  const long mrca = static_cast<long>(genealogy.tree.root->time * CTTimeUnit);
  char line[96];
  const int size =
      std::snprintf(line, sizeof line, "MRCA time on tree at locus %ld: %ld\t(%d recs)\n", pos, mrca, recs);
  genealogy.recConsoleText.append(line, static_cast<std::size_t>(size));
  if (genealogy.recConsoleText.size() >= genealogy.recConsoleTextLimit) flushRecConsoleText();
}

int TDemeCollection::implementRecombEvent(TNode* recNode, double const& time, TRecLocation& loc) {
  if (recNode->posInVNLR < 0) {
    std::cerr << "TDemeCollection::implementRecombEvent: error: recNode->posInVNLR ==" << recNode->posInVNLR
              << std::endl;
  }
  TNode* ghost = genealogy.newGhost();
  if (!ghost) {
    writeErrorMessage([](std::ostream& os) {
      os << "TDemeCollection::implementRecombEvent: memory error: no ghost node" << std::endl;
    });
    return -2;
  }
  TDeme& deme = genealogy.demes[recNode->deme];
  ghost->time = recNode->time;
  ghost->desc1 = nullptr;
  ghost->desc2 = nullptr;
  ghost->ancestor = nullptr;
  ghost->deme = recNode->deme;
  ghost->samplingDeme = recNode->samplingDeme;
  ghost->pos = recNode->pos;
  ghost->posInVNL = recNode->posInVNL;
  ghost->posInVNLR = -1;
  ghost->recordIndex = loc.branch ? static_cast<int>(loc.branch - genealogy.recBranches.data()) : -1;
  ghost->invalid = true;
  ghost->recombinant = false;
  deme.VNL[recNode->posInVNL] = ghost;
  if (loc.branch) loc.branch->node = ghost;
  recNode->recombinant = true;
  recNode->ancestor = nullptr;
  recNode->posInVNL = -1;
  recNode->recordIndex = -1;
  deme.recombinantPool.Add(recNode);
  ++deme.numRecombinantLineages;
  ++genealogy.numRecombinantLineages;
  (void)time;
  return recNode->posInVNLR;
}

int TDemeCollection::transferLineageToRecombinantPool(TNode* node) {
  if (!node) {
    std::cerr << "transferLineageTorecombinantPool(TNode * curNode): unhandled recombination event" << std::endl;
    return -1;
  }
  TDeme& deme = genealogy.demes[node->deme];
  deme.VNL.removeAt(node->posInVNL, &TNode::posInVNL);
  node->posInVNL = -1;
  node->recombinant = true;
  node->recordIndex = -1;
  deme.recombinantPool.Add(node);
  ++deme.numRecombinantLineages;
  ++genealogy.numRecombinantLineages;
  return node->posInVNLR;
}

int TDemeCollection::replayCoalEventCT(const TTinyEvent& e, bool lastRecord) {
  if (e.deme < 0 || e.deme >= genealogy.numDemes) return -1;
  TDeme& deme = genealogy.demes[e.deme];
  const int last = deme.VNL.lastIndex;
  if (e.pos1 < 0 || e.pos2 < 0 || e.pos1 > last || e.pos2 > last || e.pos1 == e.pos2) {
    std::cerr << "replayCoalEventCT: Conflict between desc1 and desc2 positions in VNL! (positions " << e.pos1
              << " and " << e.pos2 << " of " << last + 1 << " lineages in deme " << e.deme << ")" << std::endl;
    return -1;
  }
  TNode* a = deme.VNL[e.pos1];
  TNode* b = deme.VNL[e.pos2];
  if (a->posInVNL != e.pos1 || b->posInVNL != e.pos2) {
    std::cerr << "replayCoalEventCT: Conflict between desc1 and desc2 positions in VNL! (desc1->posInVNL!=pick1)"
              << std::endl;
    return -1;
  }
  // The k-th recorded coalescence made the previous tree's node n + k, whose branch record is n + k.
  const int branch = genealogy.tree.n + genealogy.recCoalescencesReplayed++;
  auto takeBranch = [this, branch](TNode* lineage) {
    lineage->recordIndex = branch;
    if (branch < static_cast<int>(genealogy.recBranches.size())) {
      genealogy.recBranches[static_cast<size_t>(branch)].node = lineage;
    }
  };
  int result = 0;
  if (!a->invalid && !b->invalid) {
    const int r1 = a->posInVNLR;
    const int r2 = b->posInVNLR;
    if (r1 == r2) {
      std::cerr << "replayCoalEventCT: Conflict between desc1 and desc2 positions in VNLR! "
                   "(desc1->posInVNLR==desc2->posInVNLR) at time "
                << e.time << std::endl;
      return -1;
    }
    TNode* node = genealogy.newReplayNode(a, b, deme, e.time);
    if (!node) return -1;
    deme.VNL[e.pos1] = node;
    node->posInVNL = e.pos1;
    deme.VNL.removeAt(e.pos2, &TNode::posInVNL);
    deme.VNLR[r1] = node;
    node->posInVNLR = r1;
    deme.VNLR.removeAt(r2, &TNode::posInVNLR);
    a->posInVNL = b->posInVNL = -1;
    takeBranch(node);
    if (!demography.isFreqDataType) genealogy.logStep(TTinyEvent::coalescence(e.time, e.deme, r1, r2));
    result = 1;
  } else if (a->invalid && b->invalid && lastRecord) {
    // Both sides of the previous root were cut: nothing of it remains.
    deme.VNL.removeAt(e.pos1 > e.pos2 ? e.pos1 : e.pos2, &TNode::posInVNL);
    deme.VNL.removeAt(e.pos1 > e.pos2 ? e.pos2 : e.pos1, &TNode::posInVNL);
    a->posInVNL = b->posInVNL = -1;
  } else {
    // A ghost joins: the other lineage (a when both are ghosts) goes on along the history, and
    // carries the branch above this coalescence.
    TNode* survivor = a->invalid && !b->invalid ? b : a;
    TNode* dropped = survivor == a ? b : a;
    deme.VNL[e.pos1] = survivor;
    survivor->posInVNL = e.pos1;
    deme.VNL.removeAt(e.pos2, &TNode::posInVNL);
    dropped->posInVNL = -1;
    takeBranch(survivor);
  }
  // No recorded history lies above the previous root: the lineage left there goes on with the
  // recombinant lineages, with fresh coalescences and migrations.
  if (lastRecord && genealogy.numRecombinantLineages > 0) {
    for (int d = 0; d < genealogy.numDemes; ++d) {
      TNodeArray& vnl = genealogy.demes[d].VNL;
      for (int i = vnl.lastIndex; i >= 0; --i) {
        TNode* lineage = vnl[i];
        if (lineage->invalid) {
          vnl.removeAt(i, &TNode::posInVNL);
          lineage->posInVNL = -1;
        } else {
          transferLineageToRecombinantPool(lineage);
        }
      }
    }
    genealogy.recTreeChanged = true;
  }
  return result;
}

int TDemeCollection::replayMigrEventCT(const TTinyEvent& e) {
  if (e.deme < 0 || e.deme >= genealogy.numDemes || e.deme2 < 0 || e.deme2 >= genealogy.numDemes || e.deme == e.deme2 ||
      e.pos1 < 0 || e.pos1 > genealogy.demes[e.deme].VNL.lastIndex) {
    std::cerr << "replayMigrEventCT: the recorded migrant (position " << e.pos1 << " of deme " << e.deme
              << " to deme " << e.deme2 << ") is not among the lineages" << std::endl;
    return -1;
  }
  TDeme& source = genealogy.demes[e.deme];
  TDeme& sink = genealogy.demes[e.deme2];
  const bool sinkWasEmpty = !sink.holdsReplayLineages();
  TNode* migrant = source.VNL.removeAt(e.pos1, &TNode::posInVNL);
  migrant->deme = e.deme2;
  sink.VNL.Add(migrant, &TNode::posInVNL);
  if (!migrant->invalid) {
    const int former = migrant->posInVNLR;
    if (!demography.isFreqDataType) genealogy.logStep(TTinyEvent::migration(e.time, e.deme, e.deme2, former));
    source.VNLR.removeAt(former, &TNode::posInVNLR);
    --source.numLineages;
    sink.VNLR.Add(migrant, &TNode::posInVNLR);
    ++sink.numLineages;
  }
  if (!source.holdsReplayLineages()) source.removeDemeFromActiveList(*this);
  if (sinkWasEmpty) {
    sink.addDemeToActiveList(*this);
    if (genealogy.migrationOn) sink.updateMigrProbaToOtherDemes(*this);
  }
  return e.deme2;
}

int TDemeCollection::replayHistEventCT(const TTinyEvent& e) {
  if (e.eventIndex < 0 || e.eventIndex >= demography.events.count) {
    std::cerr << "replayHistEventCT: the record names historical event " << e.eventIndex << " of "
              << demography.events.count << std::endl;
    return 0;
  }
  const THistoricalEvent& event = demography.events[e.eventIndex];
  TDeme& source = genealogy.demes[event.source];
  TDeme& sink = genealogy.demes[event.sink];
  if (event.sampleActivation) {
    // Logged first: the inbreeding coalescences of the sample follow as their own records.
    genealogy.logStep(e);
    if (source.activeIndex == -1) {
      source.addDemeToActiveList(*this);
      if (genealogy.migrationOn) source.updateMigrProbaToOtherDemes(*this);
    }
    // The sample enters VNL and VNLR alike, and counts once.
    return source.reactivateLineages(e.time, this);
  }
  // Ghosts move with a whole move too: the recorded positions in the sink count them.
  if (event.source != event.sink && source.holdsReplayLineages() && event.migrants > 0.0 &&
      demography.demes[static_cast<std::size_t>(event.sink)].demeSize != 0.0) {
    if (event.migrants >= 1.0) {
      source.removeDemeFromActiveList(*this);
      if (!sink.holdsReplayLineages()) {
        sink.addDemeToActiveList(*this);
        if (genealogy.migrationOn) sink.updateMigrProbaToOtherDemes(*this);
      }
      for (int i = 0; i < source.VNL.size(); ++i) {
        TNode* lineage = source.VNL[i];
        lineage->deme = event.sink;
        sink.VNL.Add(lineage, &TNode::posInVNL);
      }
      for (int i = 0; i < source.VNLR.size(); ++i) {
        TNode* lineage = source.VNLR[i];
        lineage->deme = event.sink;
        sink.VNLR.Add(lineage, &TNode::posInVNLR);
      }
      for (int i = 0; i < source.recombinantPool.size(); ++i) sink.recombinantPool.Add(source.recombinantPool[i]);
      sink.numLineages += source.numLineages;
      sink.numRecombinantLineages += source.numRecombinantLineages;
      source.numLineages = 0;
      source.numRecombinantLineages = 0;
      source.VNL.clear();
      source.VNLR.clear();
      source.recombinantPool.clear();
    } else {
      // Draws: one uniform per recombinant lineage present at the event; each below the
      // proportion sends one of them. Normal lineages and ghosts move by their own records.
      const int candidates = source.numRecombinantLineages;
      int movers = 0;
      for (int i = 0; i < candidates; ++i) {
        if (randomGenerator->NormalizedFlatDistributionValue() < event.migrants) ++movers;
      }
      for (int k = 0; k < movers; ++k) source.implementMigrEventToSinkRecCT(sink, *this, e.time);
    }
  }
  applyEventDemography(event);
  genealogy.logStep(e);
  return 1;
}

int TDemeCollection::coalRecombRecomb(TNode* rec1, TNode* rec2, int const& poolIndex2, int const& deme,
                                      double const& time) {
  TDeme& d = genealogy.demes[deme];
  const int r1 = rec1->posInVNLR;
  const int r2 = rec2->posInVNLR;
  TNode* node = genealogy.newReplayNode(rec1, rec2, d, time);
  if (!node) return 0;
  node->recombinant = true;
  d.VNLR[r1] = node;
  node->posInVNLR = r1;
  d.VNLR.removeAt(r2, &TNode::posInVNLR);
  d.recombinantPool[poolIndex2] = node;
  genealogy.recTreeChanged = true;
  if (!demography.isFreqDataType) genealogy.logStep(TTinyEvent::coalescence(time, deme, r1, r2));
  return 1;
}

int TDemeCollection::coalNormalRecomb(TNode* rec, TNode* normal, int const& deme, double const& time) {
  TDeme& d = genealogy.demes[deme];
  const int r1 = rec->posInVNLR;
  const int r2 = normal->posInVNLR;
  const int slot = normal->posInVNL;
  const int branch = normal->recordIndex;
  TNode* node = genealogy.newReplayNode(rec, normal, d, time);
  if (!node) return 0;
  // The new node follows the normal lineage's recorded history and carries its branch.
  d.VNL[slot] = node;
  node->posInVNL = slot;
  normal->posInVNL = -1;
  d.VNLR[r1] = node;
  node->posInVNLR = r1;
  d.VNLR.removeAt(r2, &TNode::posInVNLR);
  node->recordIndex = branch;
  if (branch >= 0 && branch < static_cast<int>(genealogy.recBranches.size())) {
    genealogy.recBranches[static_cast<size_t>(branch)].node = node;
  }
  genealogy.recTreeChanged = true;
  if (!demography.isFreqDataType) genealogy.logStep(TTinyEvent::coalescence(time, deme, r1, r2));
  return 1;
}

void TDemeCollection::coalRecombDiscarded(TNode* rec, TNode* ghost, int const& deme, double const& time) {
  TDeme& d = genealogy.demes[deme];
  // rec rejoins the recorded history in the ghost's place, with its branch; no node is made.
  d.VNL[ghost->posInVNL] = rec;
  rec->posInVNL = ghost->posInVNL;
  ghost->posInVNL = -1;
  rec->recordIndex = ghost->recordIndex;
  if (rec->recordIndex >= 0 && rec->recordIndex < static_cast<int>(genealogy.recBranches.size())) {
    genealogy.recBranches[static_cast<size_t>(rec->recordIndex)].node = rec;
  }
  rec->recombinant = false;
  rec->ancestor = nullptr;
  // Back into its own ghost, the lineage gives the same tree; into another one, a new tree.
  if (ghost->pos != rec->pos) genealogy.recTreeChanged = true;
  (void)time;
}
