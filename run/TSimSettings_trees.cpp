// NEXUS tree files: one "#NEXUS" line per file, then one trees block per run.

#include <fstream>
#include <iostream>

#include "run/TSimSettings.h"
#include "run/nexusWriters.h"

namespace {

// Opens `file` under `name` unless it is open, with its "#NEXUS" line. 1, or 0 after a message.
int openTreeFile(std::ofstream*& file, const my_string& name) {
  if (file) return 1;
  file = new std::ofstream(name.c_str(), std::ios::trunc);
  if (*file) write_NEXUS_line(*file);
  if (!*file) {
    std::cerr << "Unable to create the tree file \"" << name << "\". Exiting program." << std::endl;
    delete file;
    file = nullptr;
    return 0;
  }
  return 1;
}

// 1 when the stream took every write so far, else 0 after a message naming the file.
int checkWritten(const std::ofstream* file, const char* what) {
  if (!file || *file) return 1;
  std::cerr << "Unable to write the " << what << " tree file. Exiting program." << std::endl;
  return 0;
}

struct TreeFile {
  std::ofstream** file;
  const char* what;
};

const TreeFile treeFiles[] = {{&TSimSettings::PaupTrueTreesFile, "true"},
                              {&TSimSettings::PaupMutTreesFile, "mutation"},
                              {&TSimSettings::PaupAscTreesFile, "ascertained"}};

}  // namespace

int TSimSettings::writePAUPHeader() {
  // SNP data carry one mutation per site: they have no mutation-tree file.
  if (!openTreeFile(PaupTrueTreesFile, trueTreesFileName)) return 0;
  if (curDataType != SNP && !openTreeFile(PaupMutTreesFile, mutTreesFileName)) return 0;
  if (SNPascertainment && !ascTreesFileName.is_null() && !openTreeFile(PaupAscTreesFile, ascTreesFileName)) return 0;
  for (const TreeFile& f : treeFiles) {
    if (*f.file) {
      write_PAUP_trees_section_header(**f.file);
      if (!checkWritten(*f.file, f.what)) return 0;
    }
  }
  return 1;
}

int TSimSettings::writePAUPTreeFooter(int) {
  for (const TreeFile& f : treeFiles) {
    if (*f.file) {
      write_PAUP_end(**f.file);
      f.file[0]->flush();
      if (!checkWritten(*f.file, f.what)) return 0;
    }
  }
  return 1;
}

int TSimSettings::writePAUPTrees(TDemeCollection& batch) {
  const std::string& texts = batch.store.treeTexts;
  for (const TDataSetStore::TreeText& t : batch.store.treeTextRecords) {
    const int number = ++treeCounter;
    if (PaupTrueTreesFile) {
      write_PAUP_tree_name(*PaupTrueTreesFile, simulationCounter, t.position, TREE_BRANCH_LENGTH, number);
      PaupTrueTreesFile->write(texts.data() + t.trueBegin, static_cast<std::streamsize>(t.mutBegin - t.trueBegin));
    }
    if (PaupMutTreesFile) {
      write_PAUP_tree_name(*PaupMutTreesFile, simulationCounter, t.position, TREE_NUM_MUTATIONS, number);
      PaupMutTreesFile->write(texts.data() + t.mutBegin, static_cast<std::streamsize>(t.end - t.mutBegin));
    }
  }
  batch.store.clearTreeTexts();
  return checkWritten(PaupTrueTreesFile, "true") && checkWritten(PaupMutTreesFile, "mutation");
}

int TSimSettings::closeTreeFiles() {
  int ok = 1;
  for (const TreeFile& f : treeFiles) {
    std::ofstream*& file = *f.file;
    if (!file) continue;
    file->close();
    if (!*file) {
      std::cerr << "Unable to write the " << f.what << " tree file. Exiting program." << std::endl;
      ok = 0;
    }
    delete file;
    file = nullptr;
  }
  return ok;
}
