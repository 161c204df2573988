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
  chunkFirst_ = std::move(other.chunkFirst_);
  spilled_ = other.spilled_;
  spilledRecords_ = other.spilledRecords_;
  fileFailed_ = other.fileFailed_;
  // The other keeps no text and no file.
  other.fileName.clear();
  other.trueMemory_.clear();
  other.mutMemory_.clear();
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
  // The last tree's texts are in memory while trees are added: the file takes trees only before a
  // new one comes.
  if (spilledRecords_ == records_.size()) {
    report("TTreeTexts: the mutation text of a tree in " + fileName + " cannot be written again");
    return;
  }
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
  chunks_.push_back({trueMemory_.size(), mutMemory_.size(), static_cast<long>(spilled_)});
  chunkFirst_.push_back(spilledRecords_);
  spilledRecords_ = records_.size();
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

void TTreeTexts::removeFileNow() const {
  if (!chunks_.empty()) std::remove(fileName.c_str());  // clear() finds it gone
}

void TTreeTexts::removeFile() {
  if (!chunks_.empty() || fileFailed_) std::remove(fileName.c_str());
  chunks_.clear();
  chunkFirst_.clear();
  spilled_ = 0;
  spilledRecords_ = 0;
  fileFailed_ = false;
}

std::size_t TTreeTexts::partBytes(std::size_t k, bool mutations) const {
  if (k >= chunks_.size()) return (mutations ? mutMemory_ : trueMemory_).size();
  return mutations ? chunks_[k].mutBytes : chunks_[k].trueBytes;
}

int TTreeTexts::readPart(std::size_t k, bool mutations, char* to) const {
  const std::size_t bytes = partBytes(k, mutations);
  if (bytes == 0) return 1;
  if (k >= chunks_.size()) {
    std::memcpy(to, (mutations ? mutMemory_ : trueMemory_).data(), bytes);
    return 1;
  }
  const Chunk& chunk = chunks_[k];
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  const long start = chunk.offset + static_cast<long>(mutations ? chunk.trueBytes : 0);
  const bool read = file && std::fseek(file, start, SEEK_SET) == 0 &&
                    std::fread(to, 1, bytes, file) == bytes;
  if (file) std::fclose(file);
  if (!read) {
    report("Unable to read the temporary file of tree texts " + fileName);
    return 0;
  }
  return 1;
}
