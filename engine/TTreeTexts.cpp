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
  removeFile();
  fileName = std::move(other.fileName);
  memoryLimit = other.memoryLimit;
  trueMemory_ = std::move(other.trueMemory_);
  mutMemory_ = std::move(other.mutMemory_);
  records_ = std::move(other.records_);
  chunks_ = std::move(other.chunks_);
  spilled_ = other.spilled_;
  fileFailed_ = other.fileFailed_;
  // The other keeps no text and no file.
  other.fileName.clear();
  other.trueMemory_.clear();
  other.mutMemory_.clear();
  other.records_.clear();
  other.chunks_.clear();
  other.spilled_ = 0;
  other.fileFailed_ = false;
  return *this;
}

TTreeTexts::~TTreeTexts() { removeFile(); }

void TTreeTexts::add(TNewickWriter& writer, const TNode& root, long position) {
  if (memoryBytes() >= memoryLimit && !fileFailed_) (void)spill();  // reported by spill
  Record record;
  record.position = position;
  const std::size_t trueBefore = trueMemory_.size();
  const std::size_t mutBefore = mutMemory_.size();
  const TNewickWriter::Output outputs[2] = {{&trueMemory_, TREE_BRANCH_LENGTH, 0.0},
                                            {&mutMemory_, TREE_NUM_MUTATIONS, 0.0}};
  writer.append(root, outputs, 2);
  record.trueLength = trueMemory_.size() - trueBefore;
  record.mutLength = mutMemory_.size() - mutBefore;
  records_.push_back(record);
}

void TTreeTexts::refreshMutations(TNewickWriter& writer, const TNode& root) {
  if (records_.empty()) return;
  // The last tree's texts are always in memory: the file takes trees before a new one comes.
  Record& last = records_.back();
  mutMemory_.truncate(mutMemory_.size() - last.mutLength);
  const std::size_t before = mutMemory_.size();
  writer.append(root, mutMemory_, TREE_NUM_MUTATIONS);
  last.mutLength = mutMemory_.size() - before;
}

int TTreeTexts::spill() {
  if (memoryBytes() == 0) return 1;
  std::FILE* file = std::fopen(fileName.c_str(), chunks_.empty() ? "wb" : "ab");
  bool written = file != nullptr;
  if (written) {
    written = std::fwrite(trueMemory_.data(), 1, trueMemory_.size(), file) == trueMemory_.size() &&
              std::fwrite(mutMemory_.data(), 1, mutMemory_.size(), file) == mutMemory_.size();
    written = std::fclose(file) == 0 && written;
  }
  if (!written) {
    const int error = errno;
    fileFailed_ = true;
    report("Unable to write the temporary file of tree texts " + fileName + ": " + std::strerror(error));
    return 0;
  }
  chunks_.push_back({trueMemory_.size(), mutMemory_.size()});
  spilled_ += memoryBytes();
  trueMemory_.clear();
  mutMemory_.clear();
  return 1;
}

void TTreeTexts::clear() {
  trueMemory_.clear();
  mutMemory_.clear();
  records_.clear();
  removeFile();
}

void TTreeTexts::removeFile() {
  if (!chunks_.empty() || fileFailed_) std::remove(fileName.c_str());
  chunks_.clear();
  spilled_ = 0;
  fileFailed_ = false;
}

// ---- Reader ----

TTreeTexts::Reader::~Reader() {
  if (file_) std::fclose(file_);
}

int TTreeTexts::Reader::load() {
  const std::vector<Chunk>& chunks = texts_.chunks_;
  while (nextChunk_ < chunks.size()) {
    const Chunk& chunk = chunks[nextChunk_++];
    const long start = nextOffset_ + static_cast<long>(mutations_ ? chunk.trueBytes : 0);
    const std::size_t bytes = mutations_ ? chunk.mutBytes : chunk.trueBytes;
    nextOffset_ += static_cast<long>(chunk.trueBytes + chunk.mutBytes);
    if (bytes == 0) continue;
    if (!file_) file_ = std::fopen(texts_.fileName.c_str(), "rb");
    block_.clear();
    char* to = block_.room(bytes);
    if (!file_ || std::fseek(file_, start, SEEK_SET) != 0 || std::fread(to, 1, bytes, file_) != bytes) {
      report("Unable to read the temporary file of tree texts " + texts_.fileName);
      return 0;
    }
    block_.setEnd(to + bytes);
    at_ = block_.data();
    left_ = bytes;
    return 1;
  }
  if (nextChunk_ == chunks.size()) {
    ++nextChunk_;  // the memory is read once
    const TTextBuffer& memory = mutations_ ? texts_.mutMemory_ : texts_.trueMemory_;
    at_ = memory.data();
    left_ = memory.size();
  }
  return 1;
}

int TTreeTexts::Reader::copy(std::size_t n, TTextBuffer& out) {
  while (n > 0) {
    if (left_ == 0) {
      if (!load()) return 0;
      if (left_ == 0) {
        report("The tree texts of " + texts_.fileName + " end before their records");
        return 0;
      }
    }
    const std::size_t take = n < left_ ? n : left_;
    out.append(at_, take);
    at_ += take;
    left_ -= take;
    n -= take;
  }
  return 1;
}
