#include "run/TDataSetTrees.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <new>

#include "engine/TNewickWriter.h"
#include "engine/TTreeWalks.h"
#include "run/TTreeFiles.h"
#include "run/nexusWriters.h"

namespace {

const tree_output_type kKinds[2] = {TREE_BRANCH_LENGTH, TREE_NUM_MUTATIONS};

}  // namespace

TDataSetTrees::TDataSetTrees(TTreeFiles* files, int simulation, int treesBefore)
    : files_(files), simulation_(simulation), firstNumber_(treesBefore + 1) {}

TDataSetTrees::~TDataSetTrees() { (void)cutBack(); }

int TDataSetTrees::write(std::vector<TTreeWalks>& segments, const TThreadTeam& team) {
  if (!files_) return 1;
  std::vector<Part> parts;
  int number = firstNumber_;
  for (TTreeWalks& segment : segments) {
    for (std::size_t k = 0; k < segment.numParts(); ++k) {
      const std::size_t trees = segment.partFirst(k + 1) - segment.partFirst(k);
      if (trees == 0) continue;
      parts.push_back({&segment, k, number});
      number += static_cast<int>(trees);
    }
  }
  numTrees_ = number - firstNumber_;
  const long numParts = static_cast<long>(parts.size());
  const int threads = numParts > 1 ? team.size() : 1;
  written_ = true;
  for (int k = 0; k < 2; ++k) {
    Output& o = outputs_[k];
    o.file = files_->file(k);
    if (!o.file) continue;
    const long long start = files_->size(k);
    if (start < 0) {
      o.file = nullptr;
      std::cerr << files_->writeFailure(k) << std::endl;
      (void)cutBack();
      return 0;
    }
    o.start = static_cast<std::uintmax_t>(start);
    o.pieces = std::make_unique<TOrderedPieces>(*o.file, numParts, threads > 1 ? 2 * threads : 1,
                                                files_->writeFailure(k));
  }
  writeParts(parts, segments, team);
  // The first failure in file order is said, once; every file then goes back.
  int ok = 1;
  for (int k = 0; k < 2 && ok; ++k) {
    if (!outputs_[k].file) continue;
    if (!outputs_[k].pieces->finish()) {
      ok = 0;  // said by the first piece that failed
    } else if (!files_->flush(k)) {
      std::cerr << files_->writeFailure(k) << std::endl;
      ok = 0;
    }
  }
  if (!ok) (void)cutBack();
  return ok;
}

void TDataSetTrees::writeParts(const std::vector<Part>& parts, std::vector<TTreeWalks>& segments,
                               const TThreadTeam& team) {
  const long numParts = static_cast<long>(parts.size());
  const int threads = numParts > 1 ? team.size() : 1;
  // Chunks still to read of each segment's file: the file goes as soon as it is read whole, while
  // the other lines are made.
  std::vector<std::atomic<std::size_t>> unread(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) unread[k] = segments[k].numParts() - 1;  // the last is in memory
  std::atomic<long> nextPart{0};
  team.region(threads, [&] {
    std::vector<char> walks;  // the walks of the part at hand
    std::string message;
    for (long i = nextPart++; i < numParts; i = nextPart++) {
      // Both pieces are claimed first: every thread claims in the order of the parts, so a thread
      // waits only for pieces of earlier parts, whose threads hold both of theirs.
      TOrderedPieces::Piece* pieces[2] = {nullptr, nullptr};
      for (int k = 0; k < 2; ++k) {
        if (outputs_[k].pieces && !outputs_[k].pieces->stoppedBy(i)) pieces[k] = outputs_[k].pieces->claim(i);
      }
      if (!pieces[0] && !pieces[1]) continue;
      const Part& part = parts[static_cast<std::size_t>(i)];
      bool made = false;
      message.clear();
      try {
        const std::size_t bytes = part.walks->partBytes(part.part);
        if (walks.size() < bytes) walks.resize(bytes);
        if (part.walks->readPart(part.part, walks.data(), message)) {
          if (part.walks->partInFile(part.part)) {
            const std::size_t segment = static_cast<std::size_t>(part.walks - segments.data());
            if (--unread[segment] == 0) part.walks->removeFileNow();
          }
          made = makeLines(part, walks.data(), pieces, message);
        }
      } catch (const std::bad_alloc&) {
        message = "Not enough memory to make the tree lines of data set " + std::to_string(simulation_);
      }
      if (!made) {
        // A part that cannot be made stops both files there; its message is said once, by the
        // first file.
        for (int k = 0; k < 2; ++k) {
          if (pieces[k]) outputs_[k].pieces->fail(i, k == 0 || !pieces[0] ? message : std::string());
        }
        continue;
      }
      // Both complete before either is written: neither file waits while this thread writes the
      // other (the mutation file, the shorter, first).
      for (int k = 0; k < 2; ++k) {
        if (pieces[k]) outputs_[k].pieces->complete(i, false);
      }
      for (int k = 1; k >= 0; --k) {
        if (pieces[k]) outputs_[k].pieces->writeCompleted();
      }
    }
  });
}

int TDataSetTrees::makeLines(const Part& part, const char* walk, TOrderedPieces::Piece* const (&pieces)[2],
                             std::string& message) const {
  const TTreeWalks& walks = *part.walks;
  const std::size_t first = walks.partFirst(part.part);
  const std::size_t end = walks.partFirst(part.part + 1);
  // Each tree's name, then its text (about as long as its walk: a piece grows when its texts
  // need more).
  const std::size_t room = (end - first) * treeNameRoom + walks.partBytes(part.part);
  std::size_t lengths[2] = {0, 0};
  for (TOrderedPieces::Piece* piece : pieces) {
    if (piece && piece->text.size() < room) piece->text.resize(room);
  }
  int treeNumber = part.firstNumber;
  int ok = 1;
  for (std::size_t t = first; t < end && ok; ++t, ++treeNumber) {
    const TTreeWalks::Record& tree = walks.records()[t];
    for (int j = 0; j < 2; ++j) {
      std::vector<char>* text = pieces[j] ? &pieces[j]->text : nullptr;
      if (!text) continue;
      if (text->size() - lengths[j] < treeNameRoom) text->resize(std::max(2 * text->size(), lengths[j] + treeNameRoom));
      char* out = writePAUPTreeName(text->data() + lengths[j], simulation_, tree.position, kKinds[j], treeNumber);
      lengths[j] = static_cast<std::size_t>(out - text->data());
    }
    if (pieces[0] && pieces[1]) {
      ok = TNewickWriter::formatBoth(walk, tree.length, pieces[0]->text, lengths[0], pieces[1]->text, lengths[1]);
    } else {
      const int j = pieces[0] ? 0 : 1;
      ok = TNewickWriter::format(walk, tree.length, kKinds[j], pieces[j]->text, lengths[j]);
    }
    walk += tree.length;
  }
  if (!ok) {
    message = "Unable to make the trees of data set " + std::to_string(simulation_) + ": the walk of its tree " +
              std::to_string(treeNumber - 1) + " holds a step of unknown code" +
              (walks.partInFile(part.part) ? " (read from the temporary file \"" + walks.fileName + "\")" : "");
    return 0;
  }
  for (int j = 0; j < 2; ++j) {
    if (pieces[j]) pieces[j]->length = lengths[j];
  }
  return 1;
}

void TDataSetTrees::settle(bool blockOpen) {
  if (!files_ || settled_) return;
  settled_ = true;
  files_->noteComplete(blockOpen);
}

int TDataSetTrees::cutBack() {
  if (!written_ || settled_) return 1;
  written_ = false;
  int ok = 1;
  for (int k = 0; k < 2; ++k) {
    Output& o = outputs_[k];
    if (o.file && !files_->cutBack(k, o.start)) ok = 0;
    o.file = nullptr;
  }
  return ok;
}
