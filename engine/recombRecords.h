#pragma once

// Plain records of the recombination code and of the site lists. They hold no owned storage and
// may be copied as raw bytes.

class TNode;

// Kinds of a recorded step of a genealogy.
enum TTinyEventType { TINY_COALESCENCE = 0, TINY_MIGRATION = 1, TINY_HISTORICAL = 2, TINY_NONE = 5 };

// One recorded step of the history of a tree, replayed when the next tree along the chromosome
// is built. Positions index the deme's lineage list at the moment of the step.
struct TTinyEvent {
  int type = TINY_NONE;
  double time = -1.0;  // continuous-time units
  int pos1 = -1;       // coalescence: slot receiving the new node; migration: the migrant's slot
  int pos2 = -1;       // coalescence: slot of the second lineage
  int deme = -1;       // coalescence: the deme; migration: the source deme
  int deme2 = -1;      // migration: the sink deme
  int eventIndex = -1; // historical event: index in the collection's sorted list

  // The records of each kind: every builder logs through these, and the replay reads them back.
  static TTinyEvent coalescence(double t, int deme, int pos1, int pos2) {
    return make(TINY_COALESCENCE, t, pos1, pos2, deme, -1, -1);
  }
  static TTinyEvent migration(double t, int source, int sink, int pos) {
    return make(TINY_MIGRATION, t, pos, -1, source, sink, -1);
  }
  static TTinyEvent historical(double t, int eventIndex) {
    return make(TINY_HISTORICAL, t, -1, -1, -1, -1, eventIndex);
  }

private:
  static TTinyEvent make(int type, double t, int pos1, int pos2, int deme, int deme2, int eventIndex) {
    TTinyEvent e;
    e.type = type;
    e.time = t;
    e.pos1 = pos1;
    e.pos2 = pos2;
    e.deme = deme;
    e.deme2 = deme2;
    e.eventIndex = eventIndex;
    return e;
  }
};

// One branch of a tree as seen by the recombination placement: the lineage carrying it now.
struct TRecBranch {
  TNode* node = nullptr;  // not owned
  double time = -1.0;
  int index = -1;         // slot of the node in the tree's node vector
};

// One recombination placed on a branch of the current tree.
struct TRecLocation {
  double time = -1.0;      // continuous-time units
  double nodeTime = 0.0;   // time of the lower node of the branch
  TRecBranch* branch = nullptr;  // not owned: the collection's branch records
};

inline double sortKey(const TRecLocation& r) { return r.time; }

// Partners a recombinant lineage may coalesce with in a replay.
enum TReplayPartners {
  anyVNLPartner = 0,      // recombinant lineages and every VNL entry (normal lineages and ghosts)
  strictSMCPartners = 1,  // recombinant lineages and the SMC list (normal lineages only)
  SMC2Partners = 2,       // as strict, and the discarded lineages (ghosts) by their weights
};

// How a replay departs from the live one (the default): the sequentially Markov variants and the
// replay of the second tree of the two-tree path. Only tests reach the others.
struct TReplayVariant {
  bool skipGhostLocations = false;  // the recombination clock passes over locations on ghost branches
  int partners = anyVNLPartner;     // TReplayPartners
};

// One recombination kept for output.
struct TRecPosInfo {
  int chromosome = -1;
  long position = -1;
};

// One polymorphic site of a chromosome.
struct TPolymSiteInfo {
  long position = -1;      // marker position, from 0
  int dataType = -1;       // MICROSAT 0, DNA 2, SNP 3, STANDARD 4
  char nucleotideRow = 0;  // row of the nucleotide table for DNA sites
};

// ---- Recombination walk (TDemeCollection_recombination.cpp) ----
class TDemeCollection;

// A stretch of markers of a recombining chromosome that share one tree, handed by
// TDemeCollection::buildNextRecTreesCT to its hook in chromosome order: the stretches cover every
// marker from the first one walked to the last, each once. A stretch never crosses a block
// boundary; outside DNA blocks it holds one marker.
struct TMarkerSpan {
  long first = 0;            // first marker position (from 0 along the chromosome)
  long last = 0;             // last marker position, inclusive
  int block = 0;             // index of the block in the chromosome structure
  bool treeChanged = false;  // the tree differs from the one of the stretch before (true for the first stretch handed)
  int numRecombinations = 0; // recombinations placed between marker first - 1 and first
};

// Called with the collection (its tree is the tree of the stretch, root set) and the context
// given to the walk. Returns 1 to go on, 0 to stop the walk and fail the chromosome.
using TMarkerHook = int (*)(TDemeCollection& coll, const TMarkerSpan& span, void* context);
