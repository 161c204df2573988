// NEXUS tree files: one "#NEXUS" line per file, then one trees block per run.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "engine/TNewickWriter.h"
#include "foundation/TOrderedPieces.h"
#include "run/TSimSettings.h"
#include "run/nexusWriters.h"
#include "run/stopCleanup.h"

namespace {

// Opens `file` under `name` unless it is open, with its "#NEXUS" line; path: where it is. 1, or 0
// after a message.
int openTreeFile(std::unique_ptr<std::ofstream>& file, const my_string& name, int& slot, std::string& path) {
  if (file) return 1;
  file = std::make_unique<std::ofstream>(name.c_str(), std::ios::trunc);
  if (*file) write_NEXUS_line(*file);
  if (!*file) {
    std::cerr << "Unable to create the tree file \"" << name << "\". Exiting program." << std::endl;
    file.reset();
    return 0;
  }
  std::error_code ec;
  path = std::filesystem::absolute(name.c_str(), ec).string();
  slot = stopCleanup::keepFile(path);
  return 1;
}

// 1 when the stream took every write so far, else 0 after a message naming the file.
int checkWritten(const std::unique_ptr<std::ofstream>& file, const char* what) {
  if (!file || *file) return 1;
  std::cerr << "Unable to write the " << what << " tree file. Exiting program." << std::endl;
  return 0;
}

struct TreeFile {
  std::unique_ptr<std::ofstream> TTreeFiles::*file;
  const char* what;
};

const TreeFile treeFileKinds[] = {{&TTreeFiles::trueTrees, "true"},
                                  {&TTreeFiles::mutTrees, "mutation"},
                                  {&TTreeFiles::ascTrees, "ascertained"}};

// The files hold complete trees up to where they are now (flushed): a stop that cannot wait cuts
// them back there and, when the run's trees block is open, closes it.
void noteTreeFilesComplete(TTreeFiles& files, bool blockOpen) {
  for (int k = 0; k < 3; ++k) {
    const std::unique_ptr<std::ofstream>& file = files.*treeFileKinds[k].file;
    if (!file || !*file || files.stopSlots[k] < 0) continue;
    file->flush();
    const std::streamoff at = file->tellp();
    if (at >= 0) stopCleanup::setComplete(files.stopSlots[k], static_cast<std::uintmax_t>(at), -1, blockOpen ? "end;\n" : nullptr);
  }
  stopCleanup::publish();
}

// The trees of a part of a segment's walks (a chunk of a batch's file, or what it holds in
// memory): they make one piece of each tree file, numbered on from the part's first tree.
struct TreePart {
  const TTreeTexts* texts;
  std::size_t part;
  int firstNumber;
};

// The lines of the trees of `part` in the pieces given (true, then mutation; either may be null),
// made from its walks: each tree's name, then its text (about as long as its walk: a piece grows
// when its texts need more); with both pieces, both texts in one reading. Sets their lengths.
void makeTreeLines(const TreePart& part, const char* walk, int simulation, TOrderedPieces::Piece* const (&pieces)[2],
                   const tree_output_type (&kinds)[2]) {
  const std::size_t first = part.texts->partFirst(part.part);
  const std::size_t end = part.texts->partFirst(part.part + 1);
  const std::size_t room = (end - first) * treeNameRoom + part.texts->partBytes(part.part);
  std::size_t lengths[2] = {0, 0};
  for (TOrderedPieces::Piece* piece : pieces) {
    if (piece && piece->text.size() < room) piece->text.resize(room);
  }
  int treeNumber = part.firstNumber;
  for (std::size_t t = first; t < end; ++t, ++treeNumber) {
    const TTreeTexts::Record& tree = part.texts->records()[t];
    for (int j = 0; j < 2; ++j) {
      std::vector<char>* text = pieces[j] ? &pieces[j]->text : nullptr;
      if (!text) continue;
      if (text->size() - lengths[j] < treeNameRoom) text->resize(std::max(2 * text->size(), lengths[j] + treeNameRoom));
      char* out = writePAUPTreeName(text->data() + lengths[j], simulation, tree.position, kinds[j], treeNumber);
      lengths[j] = static_cast<std::size_t>(out - text->data());
    }
    if (pieces[0] && pieces[1]) {
      TNewickWriter::formatBoth(walk, tree.length, pieces[0]->text, lengths[0], pieces[1]->text, lengths[1]);
    } else {
      const int j = pieces[0] ? 0 : 1;
      lengths[j] = TNewickWriter::format(walk, tree.length, kinds[j], pieces[j]->text, lengths[j]);
    }
    walk += tree.length;
  }
  for (int j = 0; j < 2; ++j) {
    if (pieces[j]) pieces[j]->length = lengths[j];
  }
}

// True when every block of every chromosome structure holds SNP data.
bool onlySNPBlocks(const TSimSettings& s) {
  for (int k = 0; k < s.numChromStructures; ++k) {
    for (int b = 0; b < s.blocks[k].count; ++b) {
      if (s.blocks[k][b].dataType != SNP) return false;
    }
  }
  return s.numChromStructures > 0;
}

}  // namespace

int TSimSettings::writePAUPHeader(const TSimSwitches& sw) {
  if (!treeFiles) {
    std::cerr << "TSimSettings::writePAUPHeader(): the run has no tree files" << std::endl;
    return 0;
  }
  TTreeFiles& files = *treeFiles;
  // SNP data carry one mutation per site: chromosomes of SNP blocks only have no mutation-tree file.
  if (!openTreeFile(files.trueTrees, trueTreesFileName, files.stopSlots[0], files.paths[0])) return 0;
  if (!onlySNPBlocks(*this) && !openTreeFile(files.mutTrees, mutTreesFileName, files.stopSlots[1], files.paths[1])) {
    return 0;
  }
  if (sw.SNPascertainment && !ascTreesFileName.is_null() &&
      !openTreeFile(files.ascTrees, ascTreesFileName, files.stopSlots[2], files.paths[2])) {
    return 0;
  }
  treesBlockOpen = true;
  for (const TreeFile& f : treeFileKinds) {
    if (const std::unique_ptr<std::ofstream>& file = files.*f.file) {
      write_PAUP_trees_section_header(*file);
      if (!checkWritten(file, f.what)) return 0;
    }
  }
  noteTreeFilesComplete(files, true);
  return 1;
}

int TSimSettings::writePAUPTreeFooter(int) {
  treesBlockOpen = false;
  if (!treeFiles) return 1;
  for (const TreeFile& f : treeFileKinds) {
    if (const std::unique_ptr<std::ofstream>& file = treeFiles->*f.file) {
      write_PAUP_end(*file);
      file->flush();
      if (!checkWritten(file, f.what)) return 0;
    }
  }
  noteTreeFilesComplete(*treeFiles, false);
  return 1;
}

void TSimSettings::endTreeBlocksAfterFailure() {
  if (!treesBlockOpen) return;
  treesBlockOpen = false;
  if (!treeFiles) return;
  // The failure was reported already: a file that cannot take the line says nothing more.
  for (const TreeFile& f : treeFileKinds) {
    if (const std::unique_ptr<std::ofstream>& file = treeFiles->*f.file; file && *file) {
      write_PAUP_end(*file);
      file->flush();
    }
  }
  noteTreeFilesComplete(*treeFiles, false);
}

int TSimSettings::writePAUPTrees(const TDataSetStore& store, const TThreadTeam& team) {
  if (!treeFiles) return 1;
  TTreeFiles& files = *treeFiles;
  std::vector<TreePart> parts;
  int number = treeCounter + 1;
  for (const TTreeTexts& segment : store.treeSegments) {
    for (std::size_t k = 0; k < segment.numParts(); ++k) {
      const std::size_t trees = segment.partFirst(k + 1) - segment.partFirst(k);
      if (trees == 0) continue;
      parts.push_back({&segment, k, number});
      number += static_cast<int>(trees);
    }
  }
  const long numParts = static_cast<long>(parts.size());
  // The true and the mutation trees (when the run writes them), each file written in order by
  // the thread that completes its next piece, so the two are written at once. A thread takes a
  // part, reads its walks once and makes from them its true piece, then its mutation piece.
  struct Output {
    std::ofstream* file;
    const char* what;
    std::streamoff start;  // where the data set's trees begin
    std::unique_ptr<TOrderedPieces> pieces;
  };
  const tree_output_type kinds[2] = {TREE_BRANCH_LENGTH, TREE_NUM_MUTATIONS};
  Output outputs[2] = {{files.trueTrees.get(), "true", 0, nullptr}, {files.mutTrees.get(), "mutation", 0, nullptr}};
  const int threads = numParts > 1 ? team.size() : 1;
  for (Output& o : outputs) {
    if (!o.file) continue;
    o.start = o.file->tellp();
    const std::string failure = std::string("Unable to write the ") + o.what + " tree file. Exiting program.";
    o.pieces = std::make_unique<TOrderedPieces>(*o.file, numParts, threads > 1 ? 2 * threads : 1, failure);
  }
  // Parts still to read of each segment's file: the file goes as soon as it is read whole, while
  // the other texts are written.
  std::vector<std::atomic<std::size_t>> unread(store.treeSegments.size());
  for (std::size_t k = 0; k < store.treeSegments.size(); ++k) {
    unread[k] = store.treeSegments[k].numParts() - 1;  // the last part is in memory
  }
  std::atomic<long> nextPart{0};
  team.startRegion();
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
    team.enterThread();
    std::vector<char> walks;  // the walks of the part at hand
    for (long i = nextPart++; i < numParts; i = nextPart++) {
      // Both pieces are claimed first: every thread claims in the order of the parts, so a thread
      // waits only for pieces of earlier parts, whose threads hold both of theirs.
      TOrderedPieces::Piece* pieces[2] = {nullptr, nullptr};
      for (int k = 0; k < 2; ++k) {
        if (outputs[k].pieces && !outputs[k].pieces->stoppedBy(i)) pieces[k] = outputs[k].pieces->claim(i);
      }
      if (!pieces[0] && !pieces[1]) continue;
      // A piece that cannot be made stops its file there.
      bool completed = false;
      try {
        const TreePart& part = parts[static_cast<std::size_t>(i)];
        const std::size_t bytes = part.texts->partBytes(part.part);
        if (walks.size() < bytes) walks.resize(bytes);
        if (!part.texts->readPart(part.part, walks.data())) {
          for (int k = 0; k < 2; ++k) {
            if (pieces[k]) outputs[k].pieces->fail(i, std::string());  // said by readPart
          }
          continue;
        }
        if (part.part + 1 < part.texts->numParts()) {
          const std::size_t segment = static_cast<std::size_t>(part.texts - store.treeSegments.data());
          if (--unread[segment] == 0) part.texts->removeFileNow();
        }
        makeTreeLines(part, walks.data(), simulationCounter, pieces, kinds);
        // Both complete before either is written: neither file waits while this thread writes the
        // other (the mutation file, the shorter, first).
        for (int k = 0; k < 2; ++k) {
          if (pieces[k]) outputs[k].pieces->complete(i, false);
        }
        completed = true;
        for (int k = 1; k >= 0; --k) {
          if (pieces[k]) outputs[k].pieces->writeCompleted();
        }
      } catch (const std::bad_alloc&) {
        for (int k = 0; k < 2 && !completed; ++k) {
          if (!pieces[k]) continue;
          outputs[k].pieces->fail(i, std::string("Not enough memory to write the ") + outputs[k].what + " tree file");
        }
      }
    }
  }
  // The first failure in file order is said; the other file loses the trees it took.
  int failed = -1;
  for (int k = 0; k < 2 && failed < 0; ++k) {
    Output& o = outputs[k];
    if (!o.file) continue;
    if (!o.pieces->finish()) {
      failed = k;
      continue;
    }
    o.file->flush();
    if (!checkWritten(files.*treeFileKinds[k].file, o.what)) failed = k;
  }
  if (failed >= 0) {
    for (int k = 0; k < 2; ++k) {
      Output& o = outputs[k];
      if (k == failed || !o.file || !*o.file) continue;
      o.file->flush();
      std::error_code ec;
      std::filesystem::resize_file(files.paths[k], static_cast<std::uintmax_t>(o.start), ec);
      if (!ec) o.file->seekp(o.start);
    }
    return 0;
  }
  treeCounter += static_cast<int>(store.numTrees());
  noteTreeFilesComplete(files, treesBlockOpen);
  return 1;
}

int TSimSettings::closeTreeFiles(TTreeFiles& files, bool report) {
  int ok = 1;
  for (int k = 0; k < 3; ++k) {
    const TreeFile& f = treeFileKinds[k];
    stopCleanup::forgetFile(files.stopSlots[k]);
    files.stopSlots[k] = -1;
    files.paths[k].clear();
    std::unique_ptr<std::ofstream>& file = files.*f.file;
    if (!file) continue;
    file->close();
    if (!*file) {
      if (report) std::cerr << "Unable to write the " << f.what << " tree file. Exiting program." << std::endl;
      ok = 0;
    }
    file.reset();
  }
  return ok;
}
