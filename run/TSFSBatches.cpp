#include "run/TSFSBatches.h"

#include <new>

bool TSFSBatches::ensure(int n) {
  try {
    while (static_cast<int>(batches.size()) < n) batches.push_back(std::make_unique<Batch>());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
