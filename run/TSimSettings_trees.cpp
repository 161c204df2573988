// NEXUS tree files: one "#NEXUS" line per file, then one trees block per run.

#include <fstream>
#include <iostream>
#include <memory>

#include "run/TSimSettings.h"
#include "run/nexusWriters.h"

namespace {

// Opens `file` under `name` unless it is open, with its "#NEXUS" line. 1, or 0 after a message.
int openTreeFile(std::unique_ptr<std::ofstream>& file, const my_string& name) {
  if (file) return 1;
  file = std::make_unique<std::ofstream>(name.c_str(), std::ios::trunc);
  if (*file) write_NEXUS_line(*file);
  if (!*file) {
    std::cerr << "Unable to create the tree file \"" << name << "\". Exiting program." << std::endl;
    file.reset();
    return 0;
  }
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

}  // namespace

int TSimSettings::writePAUPHeader(const TSimSwitches& sw) {
  if (!treeFiles) {
    std::cerr << "TSimSettings::writePAUPHeader(): the run has no tree files" << std::endl;
    return 0;
  }
  TTreeFiles& files = *treeFiles;
  // SNP data carry one mutation per site: they have no mutation-tree file.
  if (!openTreeFile(files.trueTrees, trueTreesFileName)) return 0;
  if (curDataType != SNP && !openTreeFile(files.mutTrees, mutTreesFileName)) return 0;
  if (sw.SNPascertainment && !ascTreesFileName.is_null() && !openTreeFile(files.ascTrees, ascTreesFileName)) return 0;
  for (const TreeFile& f : treeFileKinds) {
    if (const std::unique_ptr<std::ofstream>& file = files.*f.file) {
      write_PAUP_trees_section_header(*file);
      if (!checkWritten(file, f.what)) return 0;
    }
  }
  return 1;
}

int TSimSettings::writePAUPTreeFooter(int) {
  if (!treeFiles) return 1;
  for (const TreeFile& f : treeFileKinds) {
    if (const std::unique_ptr<std::ofstream>& file = treeFiles->*f.file) {
      write_PAUP_end(*file);
      file->flush();
      if (!checkWritten(file, f.what)) return 0;
    }
  }
  return 1;
}

int TSimSettings::writePAUPTrees(TDemeCollection& batch) {
  const std::unique_ptr<std::ofstream> none;
  const std::unique_ptr<std::ofstream>& trueTrees = treeFiles ? treeFiles->trueTrees : none;
  const std::unique_ptr<std::ofstream>& mutTrees = treeFiles ? treeFiles->mutTrees : none;
  const std::string& texts = batch.store.treeTexts;
  for (const TDataSetStore::TreeText& t : batch.store.treeTextRecords) {
    const int number = ++treeCounter;
    if (trueTrees) {
      write_PAUP_tree_name(*trueTrees, simulationCounter, t.position, TREE_BRANCH_LENGTH, number);
      trueTrees->write(texts.data() + t.trueBegin, static_cast<std::streamsize>(t.mutBegin - t.trueBegin));
    }
    if (mutTrees) {
      write_PAUP_tree_name(*mutTrees, simulationCounter, t.position, TREE_NUM_MUTATIONS, number);
      mutTrees->write(texts.data() + t.mutBegin, static_cast<std::streamsize>(t.end - t.mutBegin));
    }
  }
  batch.store.clearTreeTexts();
  return checkWritten(trueTrees, "true") && checkWritten(mutTrees, "mutation");
}

int TSimSettings::closeTreeFiles(TTreeFiles& files) {
  int ok = 1;
  for (const TreeFile& f : treeFileKinds) {
    std::unique_ptr<std::ofstream>& file = files.*f.file;
    if (!file) continue;
    file->close();
    if (!*file) {
      std::cerr << "Unable to write the " << f.what << " tree file. Exiting program." << std::endl;
      ok = 0;
    }
    file.reset();
  }
  return ok;
}
