/*
 * Block storage of tip states. start sets the tip count and drops the blocks only when that count
 * changes. clear forgets the columns but keeps the blocks. open appends a zeroed column, first
 * converting the held columns to 16 bits when asked. widen does that conversion either in place or
 * into new, larger blocks.
 */
#include "engine/TSiteColumns.h"

#include <cstring>
#include <new>

void TSiteColumns::start(int numTips) {
  const int tips = numTips > 0 ? numTips : 0;
  if (tips != tips_) {
    blocks_.clear();
    storageWide_ = false;
  }
  tips_ = tips;
  columns_ = 0;
  wide_ = false;
}

void TSiteColumns::clear() {
  columns_ = 0;
  wide_ = false;
}

void TSiteColumns::widen() {
  const std::size_t held = static_cast<std::size_t>((columns_ + blockColumns - 1) / blockColumns);
  const std::size_t states = static_cast<std::size_t>(blockColumns) * static_cast<std::size_t>(tips_);
  if (storageWide_) {
    // Each block has room for its states at 16 bits: widened in place, from the last state down.
    for (std::size_t b = 0; b < held; ++b) {
      const signed char* narrow = reinterpret_cast<const signed char*>(blocks_[b].get());
      short* wide = reinterpret_cast<short*>(blocks_[b].get());
      // Working downward is required: the 16-bit state i fills bytes 2i and 2i+1, which lie at or
      // past byte i. So writing from the top never overwrites an 8-bit state that has not yet been
      // read.
      for (std::size_t i = states; i-- > 0;) wide[i] = narrow[i];
    }
  } else {
    std::vector<std::unique_ptr<unsigned char[]>> wider;
    wider.reserve(held);
    for (std::size_t b = 0; b < held; ++b) {
      wider.emplace_back(new unsigned char[blockBytes(true)]);
      const signed char* narrow = reinterpret_cast<const signed char*>(blocks_[b].get());
      short* wide = reinterpret_cast<short*>(wider.back().get());
      for (std::size_t i = 0; i < states; ++i) wide[i] = narrow[i];
    }
    // Blocks beyond the columns held are too small for 16-bit states: they go.
    blocks_ = std::move(wider);
    storageWide_ = true;
  }
  wide_ = true;
}

long TSiteColumns::open(bool wideStates) {
  try {
    if (wideStates && !wide_) widen();
    const std::size_t b = block(columns_);
    if (b >= blocks_.size()) {
      // The block list grows from 0 to 8, then 24, then 56 entries. A failed reserve or allocation
      // throws bad_alloc, which is caught below and returns -1 with no column added.
      if (blocks_.capacity() == blocks_.size()) blocks_.reserve(2 * blocks_.size() + 8);
      blocks_.emplace_back(new unsigned char[blockBytes(storageWide_)]);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const std::size_t width = wide_ ? 2 : 1;
  // Zeroes the tips_ states of the new column. Example: with 10 tips, column 300 lies in block 1
  // at state offset (300 % 256) × 10 = 440, times the width in bytes.
  std::memset(blocks_[block(columns_)].get() + index(0, columns_) * width, 0, static_cast<std::size_t>(tips_) * width);
  return columns_++;
}
