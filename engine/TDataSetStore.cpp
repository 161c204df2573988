// The data-set store of a deme collection: site lists, locus arrays, the naming and removal of the
// temporary files, and the texts of the trees.

#include "engine/TDataSetStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/TNode.h"
#include "engine/errorMessage.h"

namespace {

// Messages may come from parallel batches: one critical section keeps lines whole.
void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

// a takes the contents of b and b those of a, without copying an element.
template <class T>
void swapContents(MY_TArrayAsVector<T>& a, MY_TArrayAsVector<T>& b) {
  std::swap(a.data, b.data);
  std::swap(a.limit, b.limit);
  std::swap(a.initialLimit, b.initialLimit);
  std::swap(a.count, b.count);
  std::swap(a.secondCount, b.secondCount);
  std::swap(a.delta, b.delta);
}

// Appends the tree text of the root's kind to out, through a stream reused between trees.
void appendText(std::string& out, const TNode& root, tree_output_type type) {
  thread_local std::ostringstream text;
  text.str(std::string());
  text.clear();
  root.print_tree_structure(text, type, 0.0);
  out += text.view();
}

}  // namespace

TDataSetStore::~TDataSetStore() {
  if (tempFilesFlag) (void)removeTempFiles();  // reported by removeTempFiles; a destructor cannot fail
  removeTreeFile();
}

// ---- Site lists ----

const MY_TArrayAsVector<TPolymSiteInfo>* TDataSetStore::sitesOf(int c) const {
  const long i = static_cast<long>(c) - firstSiteList;
  if (i < 0 || i >= static_cast<long>(polSitesInfo.size())) return nullptr;
  return &polSitesInfo[static_cast<std::size_t>(i)];
}

MY_TArrayAsVector<TPolymSiteInfo>* TDataSetStore::newSiteList(int c) {
  if (polSitesInfo.empty()) firstSiteList = c;
  const long i = static_cast<long>(c) - firstSiteList;
  if (i >= 0 && i < static_cast<long>(polSitesInfo.size())) {
    MY_TArrayAsVector<TPolymSiteInfo>& list = polSitesInfo[static_cast<std::size_t>(i)];
    list.Flush();
    return &list;
  }
  if (i != static_cast<long>(polSitesInfo.size())) {
    report("TDataSetStore: chromosome " + std::to_string(c + 1) + " does not follow the site lists of chromosomes " +
           std::to_string(firstSiteList + 1) + " to " + std::to_string(firstSiteList + polSitesInfo.size()));
    return nullptr;
  }
  polSitesInfo.emplace_back();
  return &polSitesInfo.back();
}

int TDataSetStore::appendSiteListsOf(TDataSetStore& batch) {
  if (batch.polSitesInfo.empty()) return 1;
  if (polSitesInfo.empty()) {
    firstSiteList = batch.firstSiteList;
  } else if (batch.firstSiteList != firstSiteList + static_cast<long>(polSitesInfo.size())) {
    report("TDataSetStore: the batch's site lists from chromosome " + std::to_string(batch.firstSiteList + 1) +
           " do not follow those of chromosomes " + std::to_string(firstSiteList + 1) + " to " +
           std::to_string(firstSiteList + polSitesInfo.size()));
    return 0;
  }
  for (MY_TArrayAsVector<TPolymSiteInfo>& list : batch.polSitesInfo) {
    polSitesInfo.emplace_back();
    swapContents(polSitesInfo.back(), list);
  }
  batch.polSitesInfo.clear();
  batch.curPolSitesInfo = nullptr;
  return 1;
}

// ---- Stored loci ----

void TDataSetStore::setNumDemes(int n) {
  if (static_cast<int>(loci.size()) == n) return;
  loci.clear();
  loci.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  for (MY_TIArrayAsVector<TStoredLocus>& demeLoci : loci) {
    (void)demeLoci.Reallocate(10);  // room to start with; Add grows it
    demeLoci.delta = 100;
  }
}

void TDataSetStore::flushLoci() {
  for (MY_TIArrayAsVector<TStoredLocus>& demeLoci : loci) demeLoci.FlushFast();
}

// ---- Temporary files ----

std::string TDataSetStore::tempDirectory() const {
  return workingDirectory + "garbage" + std::to_string(collectionID);
}

std::string TDataSetStore::tempFileName(int deme, int copy) const {
  return tempDirectory() + "/Ind_" + std::to_string(deme) + "_" + std::to_string(copy) + ".tmp";
}

int TDataSetStore::removeTempFiles() {
  namespace fs = std::filesystem;
  if (tempFilesFlag) {  // the chromosomes the files held are gone with them
    numStoredChroms = 0;
    firstStoredChrom = -1;
    chromColumnsWritten = 0;
  }
  tempFilesFlag = false;
  const std::string dir = tempDirectory();
  int ok = 1;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return ok;
  // Every gene copy's file, also those of an earlier sample of other sizes.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("Ind_", 0) != 0 || name.size() < 8 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    if (std::remove(it->path().c_str()) != 0 && errno != ENOENT) {
      report("Unable to remove the temporary file " + it->path().string() + ": " + std::strerror(errno));
      ok = 0;
    }
  }
  if (ec) {
    report("Unable to list the temporary files of " + dir + ": " + ec.message());
    ok = 0;
  }
  if (fs::remove(dir, ec); ec && ec != std::errc::no_such_file_or_directory) {
    report("Unable to remove the directory " + dir + ": " + ec.message());
    ok = 0;
  }
  return ok;
}

int TDataSetStore::clear() {
  flushLoci();
  const int removed = tempFilesFlag ? removeTempFiles() : 1;
  numStoredChroms = 0;
  firstStoredChrom = -1;
  chromColumnsWritten = 0;
  writeCounter = 0;
  polSitesInfo.clear();
  firstSiteList = 0;
  curPolSitesInfo = nullptr;
  columns.clear();
  clearTreeTexts();
  return removed;
}

int TDataSetStore::startEmpty(int numDemes) {
  const int cleared = clear();
  resetCounts();
  setNumDemes(numDemes);
  return cleared;
}

void TDataSetStore::resetCounts(int numChroms) {
  totSites = 0;
  totPolymSites = 0;
  chromSites.assign(static_cast<std::size_t>(numChroms > 0 ? numChroms : 0), 0);
  chromPolymSites.assign(static_cast<std::size_t>(numChroms > 0 ? numChroms : 0), 0);
  totRecombEvents = 0;
  recPositions.Flush();
}

// ---- Tree texts ----

void TDataSetStore::bufferTreeTexts(const TNode& root, long position) {
  // The trees before this one are final (only the last one's mutation text may change): past the
  // memory allowed, they wait in the file. A file that failed was reported; the texts then stay.
  if (treeTexts.size() >= treeTextMemory && !treeFileFailed_) (void)spillTreeTexts();
  TreeText record;
  record.position = position;
  record.trueBegin = treeTextsSpilled + treeTexts.size();
  appendText(treeTexts, root, TREE_BRANCH_LENGTH);
  record.mutBegin = treeTextsSpilled + treeTexts.size();
  appendText(treeTexts, root, TREE_NUM_MUTATIONS);
  record.end = treeTextsSpilled + treeTexts.size();
  treeTextRecords.push_back(record);
}

void TDataSetStore::refreshMutationTreeText(const TNode& root) {
  if (treeTextRecords.empty()) return;
  TreeText& last = treeTextRecords.back();
  treeTexts.resize(last.mutBegin - treeTextsSpilled);
  appendText(treeTexts, root, TREE_NUM_MUTATIONS);
  last.end = treeTextsSpilled + treeTexts.size();
}

std::string TDataSetStore::treeFileName() const {
  return workingDirectory + "garbage" + std::to_string(collectionID) + "_trees.tmp";
}

int TDataSetStore::spillTreeTexts() {
  if (treeTexts.empty()) return 1;
  if (treeFile_.empty()) treeFile_ = treeFileName();
  std::ofstream file(treeFile_, std::ios::binary | (treeTextsSpilled == 0 ? std::ios::trunc : std::ios::app));
  file.write(treeTexts.data(), static_cast<std::streamsize>(treeTexts.size()));
  file.close();
  if (!file) {
    treeFileFailed_ = true;
    report("Unable to write the temporary file of tree texts " + treeFile_ + ": " + std::strerror(errno));
    return 0;
  }
  treeTextsSpilled += treeTexts.size();
  treeTexts.clear();
  return 1;
}

int TDataSetStore::writeTreeText(std::ostream& os, std::size_t begin, std::size_t end) const {
  if (begin < treeTextsSpilled) {
    const std::size_t last = std::min(end, treeTextsSpilled);
    std::ifstream file(treeFile_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(begin));
    char buffer[1 << 14];
    for (std::size_t left = last - begin; left > 0 && file;) {
      const std::size_t n = std::min(left, sizeof buffer);
      file.read(buffer, static_cast<std::streamsize>(n));
      os.write(buffer, file.gcount());
      left -= static_cast<std::size_t>(file.gcount());
      if (static_cast<std::size_t>(file.gcount()) != n) {
        report("Unable to read the temporary file of tree texts " + treeFile_);
        return 0;
      }
    }
    begin = last;
  }
  if (begin < end) {
    os.write(treeTexts.data() + (begin - treeTextsSpilled), static_cast<std::streamsize>(end - begin));
  }
  return 1;
}

int TDataSetStore::appendTreeTextsOf(TDataSetStore& other) {
  if (treeTextRecords.empty() && treeTextsSpilled == 0 && treeFile_.empty()) {
    // The first batch's texts, and its file, are taken whole, not copied.
    treeTexts.swap(other.treeTexts);
    treeTextRecords.swap(other.treeTextRecords);
    std::swap(treeTextsSpilled, other.treeTextsSpilled);
    std::swap(treeFile_, other.treeFile_);
    std::swap(treeFileFailed_, other.treeFileFailed_);
    other.clearTreeTexts();
    return 1;
  }
  const std::size_t offset = treeTextsSpilled + treeTexts.size();
  if (other.treeTextsSpilled > 0) {
    // Its file follows this store's texts in the file: this store's memory goes there first.
    if (!spillTreeTexts()) return 0;
    std::ofstream file(treeFile_, std::ios::binary | std::ios::app);
    if (!other.writeTreeText(file, 0, other.treeTextsSpilled)) return 0;
    file.close();
    if (!file) {
      report("Unable to write the temporary file of tree texts " + treeFile_ + ": " + std::strerror(errno));
      return 0;
    }
    treeTextsSpilled += other.treeTextsSpilled;
  }
  treeTexts += other.treeTexts;
  const std::size_t records = treeTextRecords.size() + other.treeTextRecords.size();
  if (records > treeTextRecords.capacity()) treeTextRecords.reserve(std::max(records, 2 * treeTextRecords.capacity()));
  for (TreeText record : other.treeTextRecords) {
    record.trueBegin += offset;
    record.mutBegin += offset;
    record.end += offset;
    treeTextRecords.push_back(record);
  }
  other.clearTreeTexts();
  if (treeTexts.size() >= treeTextMemory && !treeFileFailed_) return spillTreeTexts();
  return 1;
}

void TDataSetStore::removeTreeFile() {
  if (!treeFile_.empty()) std::remove(treeFile_.c_str());
  treeFile_.clear();
  treeFileFailed_ = false;
}

void TDataSetStore::clearTreeTexts() {
  treeTexts.clear();
  treeTextRecords.clear();
  treeTextsSpilled = 0;
  removeTreeFile();
}
