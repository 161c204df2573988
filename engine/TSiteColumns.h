#pragma once

// The allelic states of the sampled gene copies (the tips of the tree, rows by tip slot) at the
// site columns of the current chromosome held in memory. Internal nodes keep no column: a mutation
// model fills one column at a time, carrying the states of internal nodes only while it walks the
// tree, and writes the states of the tips here. A column is the states of every tip, one after the
// other; columns are kept in blocks of blockColumns, so that opening a column never moves the ones
// before it and memory grows one block at a time. States are 8-bit while every column held is of
// a model whose states fit (DNA and SNP: 0 to 3), and 16-bit once a column asks for more.

#include <cstddef>
#include <memory>
#include <vector>

class TSiteColumns {
public:
  static constexpr long blockColumns = 256;

  // One destination of copyRowsOut: the rows of `count` tips (slots tips[0..count)), each receiving
  // numColumns() states.
  template <class State>
  struct RowsOut {
    const int* tips = nullptr;  // not owned
    int count = 0;
    State* const* rows = nullptr;  // not owned
  };

  TSiteColumns() = default;
  TSiteColumns(const TSiteColumns&) = delete;
  TSiteColumns& operator=(const TSiteColumns&) = delete;

  // Columns for numTips tips, none held, 8-bit; the storage of earlier columns is kept when the tip
  // count is the same.
  void start(int numTips);
  int numTips() const { return tips_; }
  long numColumns() const { return columns_; }
  bool wide() const { return wide_; }

  // The next column, every tip's state 0; 16-bit states from here on when wideStates is set (the
  // columns held are converted). -1 when memory is short.
  long open(bool wideStates);

  void set(int tip, long column, short state) {
    const std::size_t i = index(tip, column);
    if (wide_) {
      reinterpret_cast<short*>(blocks_[block(column)].get())[i] = state;
    } else {
      reinterpret_cast<signed char*>(blocks_[block(column)].get())[i] = static_cast<signed char>(state);
    }
  }
  short get(int tip, long column) const {
    const std::size_t i = index(tip, column);
    if (wide_) return reinterpret_cast<const short*>(blocks_[block(column)].get())[i];
    return reinterpret_cast<const signed char*>(blocks_[block(column)].get())[i];
  }

  // No column held, 8-bit again; the storage is kept for the next columns.
  void clear();
  // Copies every column held, block after block, into the rows of each destination. With release,
  // each block is freed once copied, so that the states are not held twice, and the columns are
  // then empty (as after clear, without storage).
  template <class State>
  void copyRowsOut(const RowsOut<State>* outs, int numOuts, bool release);

private:
  int tips_ = 0;
  long columns_ = 0;
  bool wide_ = false;         // the columns held are 16-bit
  bool storageWide_ = false;  // the blocks are sized for 16-bit states
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;  // owned: the first blocks hold the columns

  static std::size_t block(long column) { return static_cast<std::size_t>(column / blockColumns); }
  std::size_t index(int tip, long column) const {
    return static_cast<std::size_t>(column % blockColumns) * static_cast<std::size_t>(tips_) +
           static_cast<std::size_t>(tip);
  }
  std::size_t blockBytes(bool wide) const {
    return static_cast<std::size_t>(blockColumns) * static_cast<std::size_t>(tips_) * (wide ? 2 : 1);
  }
  // The columns held become 16-bit. May throw std::bad_alloc.
  void widen();
  template <class State, class Stored>
  void copyBlock(const Stored* block, long first, long count, const RowsOut<State>& out) const;
};

template <class State, class Stored>
void TSiteColumns::copyBlock(const Stored* block, long first, long count, const RowsOut<State>& out) const {
  // A tile of tips at a time: each column gives a few neighbouring states to rows that stay in cache.
  constexpr int tile = 64;
  for (int t0 = 0; t0 < out.count; t0 += tile) {
    const int t1 = t0 + tile < out.count ? t0 + tile : out.count;
    for (long c = 0; c < count; ++c) {
      const Stored* column = block + static_cast<std::size_t>(c) * static_cast<std::size_t>(tips_);
      for (int t = t0; t < t1; ++t) out.rows[t][first + c] = static_cast<State>(column[out.tips[t]]);
    }
  }
}

template <class State>
void TSiteColumns::copyRowsOut(const RowsOut<State>* outs, int numOuts, bool release) {
  for (std::size_t b = 0; b * blockColumns < static_cast<std::size_t>(columns_); ++b) {
    const long first = static_cast<long>(b) * blockColumns;
    const long count = columns_ - first < blockColumns ? columns_ - first : blockColumns;
    for (int o = 0; o < numOuts; ++o) {
      if (wide_) {
        copyBlock(reinterpret_cast<const short*>(blocks_[b].get()), first, count, outs[o]);
      } else {
        copyBlock(reinterpret_cast<const signed char*>(blocks_[b].get()), first, count, outs[o]);
      }
    }
    if (release) blocks_[b].reset();
  }
  if (release) {
    blocks_.clear();
    columns_ = 0;
    wide_ = false;
    storageWide_ = false;
  }
}
