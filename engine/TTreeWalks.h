#pragma once

// The trees made by one batch, in its order (chromosome, then position), kept until the tree files
// take them: the walk of each tree as TNewickWriter records it (what its true text, with branch
// lengths in generations, and its mutation text, with mutations per branch, are made from, on the
// threads that write the files), with one record per tree. Past `memoryLimit` bytes in memory,
// the walks of the trees that are final go to a temporary file (fileName), in chunks, so that
// memory does not grow with the trees of a data set. The object owns the file and removes it when
// cleared or destroyed; a move hands the file over.

#include <string>
#include <vector>

#include "foundation/TTextBuffer.h"

class TNode;
class TNewickWriter;

class TTreeWalks {
public:
  struct Record {
    long position = 0;       // marker where the tree starts
    std::size_t length = 0;  // bytes of its walk
  };

  // The temporary file, set before the first walk is added.
  std::string fileName;
  // Bytes of walks held in memory before the final ones move to the file.
  std::size_t memoryLimit = std::size_t{1} << 20;

  TTreeWalks() = default;
  TTreeWalks(TTreeWalks&& other) noexcept;
  TTreeWalks& operator=(TTreeWalks&& other) noexcept;
  TTreeWalks(const TTreeWalks&) = delete;
  TTreeWalks& operator=(const TTreeWalks&) = delete;
  ~TTreeWalks();

  // Appends the walk of the tree below root, which starts at marker `position`. The trees before
  // it are final: past the memory allowed they go to the file first (a file that cannot be
  // written is reported once; the walks then stay in memory).
  void add(TNewickWriter& writer, const TNode& root, long position);
  // The walk of the last tree again, from the tree below root whose mutation counts grew since.
  // Nothing when there is no tree.
  void refreshMutations(TNewickWriter& writer, const TNode& root);
  // The walks in memory go to the file. 1, or 0 after a message naming the file and the reason.
  [[nodiscard]] int spill();
  // No walk, no file (removed); the buffers keep their capacity.
  void clear();
  // The file's walks were read for the last time: the file goes now, and the memory the system
  // holds for it with it, rather than when the walks are cleared. Once every read is done.
  void removeFileNow();

  const std::vector<Record>& records() const { return records_; }
  std::size_t memoryBytes() const { return memory_.size(); }
  std::size_t spilledBytes() const { return spilled_; }
  // A file holds part of the walks.
  bool inFile() const { return !chunks_.empty(); }

  // The walks come in parts, each read at once: the chunks of the file in order, then the walks
  // in memory (a part that may hold no tree). Part k holds the trees partFirst(k) ..
  // partFirst(k + 1) - 1 of records().
  std::size_t numParts() const { return chunks_.size() + 1; }
  std::size_t partFirst(std::size_t k) const {
    return k < chunkFirst_.size() ? chunkFirst_[k] : k == chunkFirst_.size() ? spilledRecords_ : records_.size();
  }
  // Part k is a chunk of the file (the others are in memory).
  bool partInFile(std::size_t k) const { return k < chunks_.size(); }
  // Bytes of the walks of part k.
  std::size_t partBytes(std::size_t k) const;
  // Those walks, tree after tree, at `to` (partBytes bytes). 1; or 0 with the reason in `message`
  // (naming the file) when the file cannot be read whole. Safe to call from several threads at
  // once.
  [[nodiscard]] int readPart(std::size_t k, char* to, std::string& message) const;

private:
  struct Chunk {
    std::size_t bytes = 0;
    long offset = 0;  // where it starts in the file
  };
  TTextBuffer memory_;  // the walks after those in the file
  std::vector<Record> records_;
  std::vector<Chunk> chunks_;  // the file's contents, in order
  // The first record of each chunk, and after the last one the first record in memory.
  std::vector<std::size_t> chunkFirst_;
  std::size_t spilled_ = 0;    // bytes in the file
  std::size_t spilledRecords_ = 0;  // trees in the file
  bool fileFailed_ = false;    // a write to the file failed (reported)
  bool fileRemoved_ = false;   // removeFileNow removed it

  void removeFile();
};
