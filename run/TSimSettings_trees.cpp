// NEXUS tree files: one "#NEXUS" line per file, then one trees block per run.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "foundation/TTextBuffer.h"
#include "run/TSimSettings.h"
#include "run/nexusWriters.h"
#include "run/stopCleanup.h"

namespace {

// Opens `file` under `name` unless it is open, with its "#NEXUS" line. 1, or 0 after a message.
int openTreeFile(std::unique_ptr<std::ofstream>& file, const my_string& name, int& slot) {
  if (file) return 1;
  file = std::make_unique<std::ofstream>(name.c_str(), std::ios::trunc);
  if (*file) write_NEXUS_line(*file);
  if (!*file) {
    std::cerr << "Unable to create the tree file \"" << name << "\". Exiting program." << std::endl;
    file.reset();
    return 0;
  }
  std::error_code ec;
  slot = stopCleanup::keepFile(std::filesystem::absolute(name.c_str(), ec).string());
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
  if (!openTreeFile(files.trueTrees, trueTreesFileName, files.stopSlots[0])) return 0;
  if (!onlySNPBlocks(*this) && !openTreeFile(files.mutTrees, mutTreesFileName, files.stopSlots[1])) return 0;
  if (sw.SNPascertainment && !ascTreesFileName.is_null() &&
      !openTreeFile(files.ascTrees, ascTreesFileName, files.stopSlots[2])) {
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

int TSimSettings::writePAUPTrees(const TDataSetStore& store) {
  const int firstNumber = treeCounter + 1;
  // The lines go out in blocks of about this many characters.
  constexpr std::size_t blockSize = std::size_t{1} << 20;
  TTextBuffer block;
  // One file after the other, each flushed and checked, so that a write that fails is seen at the
  // data set that made it, before the next file receives that data set's trees.
  const std::unique_ptr<std::ofstream> none;
  for (const bool mutations : {false, true}) {
    const std::unique_ptr<std::ofstream>& file = !treeFiles ? none : mutations ? treeFiles->mutTrees : treeFiles->trueTrees;
    if (!file) continue;
    const tree_output_type kind = mutations ? TREE_NUM_MUTATIONS : TREE_BRANCH_LENGTH;
    int number = firstNumber;
    for (const TTreeTexts& segment : store.treeSegments) {
      TTreeTexts::Reader texts(segment, mutations);
      for (const TTreeTexts::Record& tree : segment.records()) {
        block.setEnd(writePAUPTreeName(block.room(treeNameRoom), simulationCounter, tree.position, kind, number++));
        if (!texts.copy(mutations ? tree.mutLength : tree.trueLength, block)) return 0;
        if (block.size() >= blockSize) {
          file->write(block.data(), static_cast<std::streamsize>(block.size()));
          block.clear();
          if (!checkWritten(file, mutations ? "mutation" : "true")) return 0;
        }
      }
    }
    file->write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
    file->flush();
    if (!checkWritten(file, mutations ? "mutation" : "true")) return 0;
  }
  treeCounter += static_cast<int>(store.numTrees());
  if (treeFiles) noteTreeFilesComplete(*treeFiles, treesBlockOpen);
  return 1;
}

int TSimSettings::closeTreeFiles(TTreeFiles& files, bool report) {
  int ok = 1;
  for (int k = 0; k < 3; ++k) {
    const TreeFile& f = treeFileKinds[k];
    stopCleanup::forgetFile(files.stopSlots[k]);
    files.stopSlots[k] = -1;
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
