/*
 * Keeps the tree texts a TNewickWriter records in one in-memory buffer, with one record per tree
 * giving its marker position and text length. Once the buffer reaches memoryLimit, its contents
 * are appended to a temporary file as a chunk. add checks the limit before writing a tree, so
 * right after add the newest tree is in memory, where refreshMutations can rewrite it. Readers
 * take parts: each chunk, found by its file offset, then the buffer. A move hands the file over,
 * and destruction removes it.
 */
#include "engine/TTreeTexts.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/TNewickWriter.h"
#include "engine/errorMessage.h"

namespace {

void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

}  // namespace

TTreeTexts::TTreeTexts(TTreeTexts&& other) noexcept { *this = std::move(other); }

TTreeTexts& TTreeTexts::operator=(TTreeTexts&& other) noexcept {
  if (this == &other) return *this;
  // The target's own file is removed first, because the fields that track it are about to be
  // overwritten.
  removeFile();
  fileName = std::move(other.fileName);
  memoryLimit = other.memoryLimit;
  memory_ = std::move(other.memory_);
  records_ = std::move(other.records_);
  chunks_ = std::move(other.chunks_);
  chunkFirst_ = std::move(other.chunkFirst_);
  spilled_ = other.spilled_;
  spilledRecords_ = other.spilledRecords_;
  fileFailed_ = other.fileFailed_;
  // The other keeps no text and no file.
  other.fileName.clear();
  other.memory_.clear();
  other.records_.clear();
  other.chunks_.clear();
  other.chunkFirst_.clear();
  other.spilled_ = 0;
  other.spilledRecords_ = 0;
  other.fileFailed_ = false;
  return *this;
}

TTreeTexts::~TTreeTexts() { removeFile(); }

void TTreeTexts::add(TNewickWriter& writer, const TNode& root, long position) {
  // The check comes before the new text is written, so only trees already recorded go to the file.
  // Once a write has failed, fileFailed_ stops further attempts and the buffer grows past the
  // limit.
  if (memoryBytes() >= memoryLimit && !fileFailed_) (void)spill();  // reported by spill
  Record record;
  record.position = position;
  const std::size_t before = memory_.size();
  writer.record(root, memory_);
  record.length = memory_.size() - before;
  records_.push_back(record);
}

void TTreeTexts::refreshMutations(TNewickWriter& writer, const TNode& root) {
  if (records_.empty()) return;
  // The last tree's walk is in memory while trees are added: the file takes trees only before a
  // new one comes.
  if (spilledRecords_ == records_.size()) {
    report("TTreeTexts: the walk of a tree in " + fileName + " cannot be recorded again");
    return;
  }
  Record& last = records_.back();
  // last.length is what add or the previous refresh appended, so cutting it from the end of the
  // buffer drops exactly the last tree's text before it is written again.
  memory_.truncate(memory_.size() - last.length);
  const std::size_t before = memory_.size();
  writer.record(root, memory_);
  last.length = memory_.size() - before;
}

int TTreeTexts::spill() {
  if (memoryBytes() == 0) return 1;
  // "wb" on the first chunk truncates any older file of that name; later chunks append, so each
  // chunk starts at the spilled_ count it is given below.
  std::FILE* file = std::fopen(fileName.c_str(), chunks_.empty() ? "wb" : "ab");
  bool written = file != nullptr;
  if (written) {
    written = std::fwrite(memory_.data(), 1, memory_.size(), file) == memory_.size();
    written = std::fclose(file) == 0 && written;
  }
  if (!written) {
    const int error = errno;
    fileFailed_ = true;
    report("Unable to write the temporary file of tree walks " + fileName + ": " + std::strerror(error));
    return 0;
  }
  // For example, chunks of 300 and then 500 bytes get offsets 0 and 300, and spilled_ ends at 800.
  chunks_.push_back({memory_.size(), static_cast<long>(spilled_)});
  chunkFirst_.push_back(spilledRecords_);
  spilledRecords_ = records_.size();
  spilled_ += memoryBytes();
  memory_.clear();
  return 1;
}

void TTreeTexts::clear() {
  memory_.clear();
  records_.clear();
  removeFile();
}

void TTreeTexts::removeFileNow() const {
  if (!chunks_.empty()) std::remove(fileName.c_str());  // clear() finds it gone
}

void TTreeTexts::removeFile() {
  // A failed write may still have created the file, so it is removed even when no chunk was
  // recorded.
  if (!chunks_.empty() || fileFailed_) std::remove(fileName.c_str());
  chunks_.clear();
  chunkFirst_.clear();
  spilled_ = 0;
  spilledRecords_ = 0;
  fileFailed_ = false;
}

std::size_t TTreeTexts::partBytes(std::size_t k) const {
  // Any index past the last chunk means the in-memory part.
  return k >= chunks_.size() ? memory_.size() : chunks_[k].bytes;
}

int TTreeTexts::readPart(std::size_t k, char* to) const {
  const std::size_t bytes = partBytes(k);
  if (bytes == 0) return 1;
  if (k >= chunks_.size()) {
    std::memcpy(to, memory_.data(), bytes);
    return 1;
  }
  const Chunk& chunk = chunks_[k];
  // Each call opens its own handle, so reads running at the same time do not share a file
  // position.
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  const long start = chunk.offset;
  const bool read = file && std::fseek(file, start, SEEK_SET) == 0 &&
                    std::fread(to, 1, bytes, file) == bytes;
  if (file) std::fclose(file);
  if (!read) {
    report("Unable to read the temporary file of tree walks " + fileName);
    return 0;
  }
  return 1;
}
