#pragma once

// The Newick texts of trees made by one batch, in its order (chromosome, then position), kept
// until the tree files take them: two streams, the true texts (branch lengths in generations) and
// the mutation texts (mutations per branch), with one record per tree. Past `memoryLimit`
// characters in memory, the texts of the trees that are final go to a temporary file (fileName),
// in chunks that hold the true texts then the mutation texts of the same trees, so that memory
// does not grow with the trees of a data set. The object owns the file and removes it when
// cleared or destroyed; a move hands the file over.

#include <string>
#include <vector>

#include "foundation/TTextBuffer.h"

class TNode;
class TNewickWriter;

class TTreeTexts {
public:
  struct Record {
    long position = 0;           // marker where the tree starts
    std::size_t trueLength = 0;  // characters of its true text
    std::size_t mutLength = 0;   // characters of its mutation text
  };

  // The temporary file, set before the first text is added.
  std::string fileName;
  // Characters of both streams held in memory before the final ones move to the file.
  std::size_t memoryLimit = std::size_t{1} << 20;

  TTreeTexts() = default;
  TTreeTexts(TTreeTexts&& other) noexcept;
  TTreeTexts& operator=(TTreeTexts&& other) noexcept;
  TTreeTexts(const TTreeTexts&) = delete;
  TTreeTexts& operator=(const TTreeTexts&) = delete;
  ~TTreeTexts();

  // Appends both texts of the tree below root, which starts at marker `position`, in one walk.
  // The trees before it are final: past the memory allowed they go to the file first (a file
  // that cannot be written is reported once; the texts then stay in memory).
  void add(TNewickWriter& writer, const TNode& root, long position);
  // The mutation text of the last tree again, from the tree below root whose mutation counts grew
  // since. Nothing when there is no tree.
  void refreshMutations(TNewickWriter& writer, const TNode& root);
  // The texts in memory go to the file. 1, or 0 after a message.
  [[nodiscard]] int spill();
  // No text, no file (removed); the buffers keep their capacity.
  void clear();
  // The file's texts were read for the last time: the file goes now, and the memory the system
  // holds for it with it, rather than when the texts are cleared. Once every read is done.
  void removeFileNow() const;

  const std::vector<Record>& records() const { return records_; }
  std::size_t memoryBytes() const { return trueMemory_.size() + mutMemory_.size(); }
  std::size_t spilledBytes() const { return spilled_; }
  // A file holds part of the texts.
  bool inFile() const { return !chunks_.empty(); }

  // The texts come in parts, each read at once: the chunks of the file in order, then the texts
  // in memory (a part that may hold no tree). Part k holds the trees partFirst(k) ..
  // partFirst(k + 1) - 1 of records().
  std::size_t numParts() const { return chunks_.size() + 1; }
  std::size_t partFirst(std::size_t k) const {
    return k < chunkFirst_.size() ? chunkFirst_[k] : k == chunkFirst_.size() ? spilledRecords_ : records_.size();
  }
  // Characters of the true texts (or, with mutations, of the mutation texts) of part k.
  std::size_t partBytes(std::size_t k, bool mutations) const;
  // Those texts, tree after tree, at `to` (partBytes characters). 1, or 0 after a message (the
  // file could not be read). Safe to call from several threads at once.
  [[nodiscard]] int readPart(std::size_t k, bool mutations, char* to) const;

private:
  struct Chunk {
    std::size_t trueBytes = 0;
    std::size_t mutBytes = 0;
    long offset = 0;  // where it starts in the file
  };
  TTextBuffer trueMemory_;  // the true texts after those in the file
  TTextBuffer mutMemory_;   // the mutation texts after those in the file
  std::vector<Record> records_;
  std::vector<Chunk> chunks_;  // the file's contents, in order
  // The first record of each chunk, and after the last one the first record in memory.
  std::vector<std::size_t> chunkFirst_;
  std::size_t spilled_ = 0;    // characters in the file
  std::size_t spilledRecords_ = 0;  // trees in the file
  bool fileFailed_ = false;    // a write to the file failed (reported)

  void removeFile();
};
