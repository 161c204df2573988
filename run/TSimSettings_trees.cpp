// NEXUS tree files: one "#NEXUS" line per file, then one trees block per run. The trees of each
// data set are written by its output stage (TDataSetTrees).

#include <iostream>

#include "run/TSimSettings.h"
#include "run/TTreeFiles.h"
#include "run/nexusWriters.h"

namespace {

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
  const my_string* names[TTreeFiles::kNumKinds] = {&trueTreesFileName, &mutTreesFileName, &ascTreesFileName};
  const bool wanted[TTreeFiles::kNumKinds] = {true, !onlySNPBlocks(*this),
                                              sw.SNPascertainment && !ascTreesFileName.is_null()};
  for (int k = 0; k < TTreeFiles::kNumKinds; ++k) {
    if (wanted[k] && !files.open(k, names[k]->c_str())) return 0;
  }
  // Every open file takes the run's block; a block that cannot be written whole leaves none.
  long long before[TTreeFiles::kNumKinds];
  for (int k = 0; k < TTreeFiles::kNumKinds; ++k) before[k] = files.size(k);
  for (int k = 0; k < TTreeFiles::kNumKinds; ++k) {
    TOutputFile* file = files.file(k);
    if (!file) continue;
    write_PAUP_trees_section_header(*file);
    if (!files.flush(k)) {
      std::cerr << files.writeFailure(k) << ". Exiting program." << std::endl;
      for (int j = 0; j < TTreeFiles::kNumKinds; ++j) {
        if (files.file(j) && before[j] >= 0) (void)files.cutBack(j, static_cast<std::uintmax_t>(before[j]));
      }
      files.noteComplete(false);
      return 0;
    }
  }
  treesBlockOpen = true;
  files.noteComplete(true);
  return 1;
}

int TSimSettings::writePAUPTreeFooter(int) {
  treesBlockOpen = false;
  if (!treeFiles) return 1;
  TTreeFiles& files = *treeFiles;
  int ok = 1;
  for (int k = 0; k < TTreeFiles::kNumKinds; ++k) {
    if (files.appendWhole(k, write_PAUP_end)) continue;
    // The first failure is said; a file that cannot take the line keeps no part of it.
    if (ok) std::cerr << files.writeFailure(k) << ". Exiting program." << std::endl;
    ok = 0;
  }
  files.noteComplete(false);
  return ok;
}

void TSimSettings::endTreeBlocksAfterFailure() {
  if (!treesBlockOpen) return;
  treesBlockOpen = false;
  if (!treeFiles) return;
  TTreeFiles& files = *treeFiles;
  // The failure was reported already: a file that cannot take the line says nothing more.
  for (int k = 0; k < TTreeFiles::kNumKinds; ++k) {
    if (files.file(k) && *files.file(k)) (void)files.appendWhole(k, write_PAUP_end);
  }
  files.noteComplete(false);
}
