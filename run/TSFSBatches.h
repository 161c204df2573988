#pragma once

#include <memory>
#include <vector>

#include "engine/TDemeCollection.h"
#include "stats/TExpectedSFS.h"

// The per-batch state of the expected-spectra driver (TSimSettings::generateSFSPerSimulation),
// kept from one call to the next: each batch's deme collection, with its gene tree and lineage
// lists, and its spectra. The first call sizes them; later calls copy the run's model into the
// storage already there and zero the spectra, so a call allocates nothing for its batches once
// the layout is known. The likelihood maximisation keeps one for a whole estimation; a plain run
// uses one for its single call.
class TSFSBatches {
public:
  // One batch; aligned so that neighbouring batches, written by different threads, share no
  // cache line.
  struct alignas(64) Batch {
    TDemeCollection collection;  // the run's model and the genealogy being built
    TExpectedSFS spectra;        // the batch's sums, laid out as the run's spectra
    int failed = 0;              // genealogies of the last call that did not finish
    int emptyAscertained = 0;    // genealogies of the last call without an ascertained branch
    bool aborted = false;        // the last call could not set the batch up (memory)
  };

  // At least n batches; the existing ones keep their storage. False when memory is short.
  [[nodiscard]] bool ensure(int n);
  int size() const { return static_cast<int>(batches.size()); }
  Batch& operator[](int b) { return *batches[b]; }
  // The genealogies of each batch for a call of numSims (at least 1), into genealogies (its storage
  // kept): numSims / B each, the last batch the rest. B is maxNumBatches, which the first call
  // sets to numBatches and any call asking for fewer genealogies lowers, for the later calls on
  // this object too.
  void split(int numSims, int numBatches);
  std::vector<int> genealogies;  // genealogies of each batch in the last call
  int maxNumBatches = 0;         // 0 before the first call

private:
  std::vector<std::unique_ptr<Batch>> batches;  // each batch owned, in its own allocation
};
