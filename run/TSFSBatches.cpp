/*
 * Sizes the per-batch state: split divides a call's genealogies among the batches, and ensure adds
 * batches while keeping existing ones.
 */
#include "run/TSFSBatches.h"

#include <new>

void TSFSBatches::split(int numSims, int numBatches) {
  if (maxNumBatches == 0) maxNumBatches = numBatches;
  if (numSims < maxNumBatches) maxNumBatches = numSims;
  const int b = maxNumBatches > 0 ? maxNumBatches : 1;
  genealogies.assign(static_cast<std::size_t>(b), numSims / b);
  // For example, 25 genealogies over 12 batches gives 2 each, and the last batch gets 3.
  genealogies.back() = numSims - (b - 1) * (numSims / b);
}

bool TSFSBatches::ensure(int n) {
  try {
    while (static_cast<int>(batches.size()) < n) batches.push_back(std::make_unique<Batch>());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
