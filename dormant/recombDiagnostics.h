#pragma once

// Text dumps of the recombination code's working state, for reading a replay while debugging.

#include <iosfwd>

#include "engine/recombRecords.h"

class TDeme;

// "VNL (" and the node slots of the deme's VNL (a ghost prefixed with "D"), then "\tposInVNL ("
// and "\tposInVNLR (" with those nodes' positions; then "\nVNLR (" and the node slots of VNLR (a
// recombinant lineage prefixed with "R"), with their "\tposInVNLR (" and "\tposInVNL (". Entries
// separated by ", ", each list closed by ")", an end of line at the end.
void outputPosInVecNodes(const TDeme& deme, std::ostream& os);

// "time :" time " | *bottomNode :" and the slot of the lineage carrying the branch (-1 when none).
std::ostream& operator<<(std::ostream& os, const TRecLocation& loc);
