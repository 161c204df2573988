/*
 * Keeps the walks a TNewickWriter records, one per tree, in a memory buffer, with each tree's
 * marker position and byte length. At memoryLimit the buffer is appended to a temporary file as a
 * chunk, before the next walk is written, so the newest walk stays in memory for refreshMutations.
 * Reads go by parts: the file's chunks at their offsets, then the buffer. readPart returns its
 * failure text in message instead of reporting it. removeFileNow deletes the file early, and
 * fileRemoved_ stops removeFile from deleting that name a second time.
 */
#include "engine/TTreeWalks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/TNewickWriter.h"
#include "engine/errorMessage.h"
#include "foundation/messageText.h"

namespace {

void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

}  // namespace

TTreeWalks::TTreeWalks(TTreeWalks&& other) noexcept { *this = std::move(other); }

TTreeWalks& TTreeWalks::operator=(TTreeWalks&& other) noexcept {
  if (this == &other) return *this;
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
  fileRemoved_ = other.fileRemoved_;
  // The other keeps no text and no file.
  other.fileName.clear();
  other.memory_.clear();
  other.records_.clear();
  other.chunks_.clear();
  other.chunkFirst_.clear();
  other.spilled_ = 0;
  other.spilledRecords_ = 0;
  other.fileFailed_ = false;
  other.fileRemoved_ = false;
  return *this;
}

TTreeWalks::~TTreeWalks() { removeFile(); }

void TTreeWalks::add(TNewickWriter& writer, const TNode& root, long position) {
  if (memoryBytes() >= memoryLimit && !fileFailed_) (void)spill();  // reported by spill
  Record record;
  record.position = position;
  const std::size_t before = memory_.size();
  writer.record(root, memory_);
  record.length = memory_.size() - before;
  records_.push_back(record);
}

void TTreeWalks::refreshMutations(TNewickWriter& writer, const TNode& root) {
  if (records_.empty()) return;
  // The last tree's walk is in memory while trees are added: the file takes trees only before a
  // new one comes.
  if (spilledRecords_ == records_.size()) {
    report("TTreeWalks: the walk of a tree in \"" + fileName + "\" cannot be recorded again");
    return;
  }
  Record& last = records_.back();
  memory_.truncate(memory_.size() - last.length);
  const std::size_t before = memory_.size();
  writer.record(root, memory_);
  last.length = memory_.size() - before;
}

int TTreeWalks::spill() {
  if (memoryBytes() == 0) return 1;
  // The error of the first call that fails is the reason said.
  errno = 0;
  std::FILE* file = std::fopen(fileName.c_str(), chunks_.empty() ? "wb" : "ab");
  bool written = file != nullptr;
  int error = errno;
  if (written) {
    written = std::fwrite(memory_.data(), 1, memory_.size(), file) == memory_.size();
    // The error is taken right after fwrite. fclose's errno replaces it only when the write itself
    // succeeded, so the first failing call gives the reason.
    error = errno;
    if (std::fclose(file) != 0 && written) {
      written = false;
      error = errno;
    }
  }
  if (!written) {
    fileFailed_ = true;
    report("Unable to write the temporary file of tree walks \"" + fileName + "\"" + reasonText(error));
    return 0;
  }
  // chunks_ records the chunk's size and its offset, which is the byte count already in the file.
  // chunkFirst_ and spilledRecords_ then bound its trees for partFirst.
  chunks_.push_back({memory_.size(), static_cast<long>(spilled_)});
  chunkFirst_.push_back(spilledRecords_);
  spilledRecords_ = records_.size();
  spilled_ += memoryBytes();
  memory_.clear();
  return 1;
}

void TTreeWalks::clear() {
  memory_.clear();
  records_.clear();
  removeFile();
}

void TTreeWalks::removeFileNow() {
  // chunks_ is left as it is, so inFile and the part bounds still describe the removed file. Only
  // the flag records the removal.
  if (chunks_.empty() || fileRemoved_) return;
  std::remove(fileName.c_str());
  fileRemoved_ = true;
}

void TTreeWalks::removeFile() {
  // After removeFileNow the name is not removed again. The flag is reset so that a later file
  // under this name is handled afresh.
  if ((!chunks_.empty() || fileFailed_) && !fileRemoved_) std::remove(fileName.c_str());
  fileRemoved_ = false;
  chunks_.clear();
  chunkFirst_.clear();
  spilled_ = 0;
  spilledRecords_ = 0;
  fileFailed_ = false;
}

std::size_t TTreeWalks::partBytes(std::size_t k) const {
  return k >= chunks_.size() ? memory_.size() : chunks_[k].bytes;
}

int TTreeWalks::readPart(std::size_t k, char* to, std::string& message) const {
  const std::size_t bytes = partBytes(k);
  if (bytes == 0) return 1;
  if (k >= chunks_.size()) {
    std::memcpy(to, memory_.data(), bytes);
    return 1;
  }
  const Chunk& chunk = chunks_[k];
  errno = 0;
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  // Each call opens its own handle and seeks to the chunk's offset, so concurrent reads of
  // different parts stay independent.
  bool read = file && std::fseek(file, chunk.offset, SEEK_SET) == 0;
  std::size_t got = 0;
  if (read) {
    got = std::fread(to, 1, bytes, file);
    read = got == bytes;
  }
  // errno is read before fclose can change it.
  std::string reason = reasonText(errno);
  if (file) {
    // A short read with no stream error means the file holds less than was written. The reason
    // then gives the counts, for example 700 of the 1000 bytes.
    if (!read && !std::ferror(file)) {
      reason = ": " + std::to_string(got) + " of the " + std::to_string(bytes) + " bytes written to it could be read";
    }
    std::fclose(file);
  }
  if (!read) {
    message = "Unable to read the temporary file of tree walks \"" + fileName + "\"" + reason;
    return 0;
  }
  return 1;
}
