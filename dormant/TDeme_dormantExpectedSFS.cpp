// Forms of the deme's coalescence steps that add the branches below each new node to the
// expected spectra at once. No caller in the program: the live path is the FREQ builder
// (TDemeCollection::buildTreeNoRecContinousTimeForFreqData), whose completed tree the spectra
// driver adds in the same order (TDemeCollection::addTreeToExpectedSFS).

#include <cassert>

#include "engine/TDemeCollection.h"

int TDeme::implementCoalEventCTForFreqDataAndUpdateSFS(TDemeCollection& coll, double const& t, bool record) {
  int done = implementCoalEventCTForFreqData(coll, t, record);
  if (done) addNewestNodeToExpectedSFS(coll);
  return done;
}

int TDeme::implementInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t) {
  if (!selectInbredIndividuals(coll)) return 0;
  return implementMultipLeCoalEventsCTForInbreedingAndUpdateSFS(coll, t, *selectedIndividuals);
}

int TDeme::implementMultipLeCoalEventsCTForInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t,
                                                                  const MY_TArrayAsVector<int>& individuals) {
  return coalesceIndividuals(coll, t, individuals, &TDeme::implementCoalEventCTOfTwoGenesForInbreedingAndUpdateSFS,
                             false);
}

int TDeme::implementCoalEventCTOfTwoGenesForInbreedingAndUpdateSFS(TDemeCollection& coll, double const& t, int i,
                                                                   int j, bool record) {
  int done = implementCoalEventCTOfTwoGenesForInbreeding(coll, t, i, j, record);
  if (done) addNewestNodeToExpectedSFS(coll);
  return done;
}

void TDeme::addNewestNodeToExpectedSFS(TDemeCollection& coll) {
  TTree& tree = coll.genealogy.tree;
  assert(tree.demeCountsSize >= coll.genealogy.numDemes);
  tree.node(tree.n + tree.newNodeCount - 1).updateExpSFSFromAncestor(&coll);
}
