// The data-set store of a deme collection: site lists, locus arrays, the naming and removal of the
// temporary files, and the walks of the trees.

#include "engine/TDataSetStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

}  // namespace

// The temporary files are removed only while in use; the result is dropped because removeTempFiles
// reports its own failures.
TDataSetStore::~TDataSetStore() {
  if (tempFilesFlag) (void)removeTempFiles();  // reported by removeTempFiles; a destructor cannot fail
}

// ---- Site lists ----

const MY_TArrayAsVector<TPolymSiteInfo>* TDataSetStore::sitesOf(int c) const {
  // Lists sit densely from firstSiteList, so with firstSiteList 3 and four lists, c = 5 maps to
  // entry 2 while c = 2 or c = 7 gives null; the subtraction is done in long.
  const long i = static_cast<long>(c) - firstSiteList;
  if (i < 0 || i >= static_cast<long>(polSitesInfo.size())) return nullptr;
  return &polSitesInfo[static_cast<std::size_t>(i)];
}

MY_TArrayAsVector<TPolymSiteInfo>* TDataSetStore::newSiteList(int c) {
  // An empty store takes c as its first chromosome, so that chromosome gets entry 0 below.
  if (polSitesInfo.empty()) firstSiteList = c;
  const long i = static_cast<long>(c) - firstSiteList;
  // A chromosome already listed is restarted: its list is flushed in place, keeping its deque
  // slot.
  if (i >= 0 && i < static_cast<long>(polSitesInfo.size())) {
    MY_TArrayAsVector<TPolymSiteInfo>& list = polSitesInfo[static_cast<std::size_t>(i)];
    list.Flush();
    return &list;
  }
  // Only the next chromosome may be added: with lists for chromosomes 3 to 6, c = 7 gives i = 4
  // and is appended, while c = 9 is refused; messages count chromosomes from 1.
  if (i != static_cast<long>(polSitesInfo.size())) {
    report("TDataSetStore: chromosome " + std::to_string(c + 1) + " does not follow the site lists of chromosomes " +
           std::to_string(firstSiteList + 1) + " to " + std::to_string(firstSiteList + polSitesInfo.size()));
    return nullptr;
  }
  // Appending at a deque's end keeps references to the other lists valid, so a held
  // curPolSitesInfo still points at its list.
  polSitesInfo.emplace_back();
  return &polSitesInfo.back();
}

int TDataSetStore::appendSiteListsOf(TDataSetStore& batch) {
  // A batch without lists has nothing to add and succeeds, whatever its firstSiteList.
  if (batch.polSitesInfo.empty()) return 1;
  // An empty store adopts the batch's first chromosome; otherwise the batch must start right after
  // this store's last list, e.g. lists for 0 to 4 need the batch to start at 5.
  if (polSitesInfo.empty()) {
    firstSiteList = batch.firstSiteList;
  } else if (batch.firstSiteList != firstSiteList + static_cast<long>(polSitesInfo.size())) {
    report("TDataSetStore: the batch's site lists from chromosome " + std::to_string(batch.firstSiteList + 1) +
           " do not follow those of chromosomes " + std::to_string(firstSiteList + 1) + " to " +
           std::to_string(firstSiteList + polSitesInfo.size()));
    return 0;
  }
  // Each list moves by swapping with a new empty entry, so no site is copied; the emptied batch
  // entries are then dropped.
  for (MY_TArrayAsVector<TPolymSiteInfo>& list : batch.polSitesInfo) {
    polSitesInfo.emplace_back();
    swapContents(polSitesInfo.back(), list);
  }
  batch.polSitesInfo.clear();
  // The batch's pointer into its own lists would dangle after the clear.
  batch.curPolSitesInfo = nullptr;
  return 1;
}

// ---- Stored loci ----

void TDataSetStore::setNumDemes(int n) {
  // An unchanged deme count keeps the arrays and the loci they hold; any other count frees them
  // all, and a negative n gives none.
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
  // No separator is added, so workingDirectory must end in "/": "out/" with collection 2 gives
  // "out/garbage2".
  return workingDirectory + "garbage" + std::to_string(collectionID);
}

std::string TDataSetStore::tempFileName(int deme, int copy) const {
  // For example deme 3, copy 12 of collection 0 under "out/" gives "out/garbage0/Ind_3_12.tmp".
  return tempDirectory() + "/Ind_" + std::to_string(deme) + "_" + std::to_string(copy) + ".tmp";
}

int TDataSetStore::removeTempFiles() {
  namespace fs = std::filesystem;
  // Only when the files were in use are these fields reset; when loci hold the chromosomes they
  // describe the loci and stay.
  if (tempFilesFlag) {  // the chromosomes the files held are gone with them
    numStoredChroms = 0;
    firstStoredChrom = -1;
    chromColumnsWritten = 0;
  }
  // The flag is cleared before anything is removed, so even after a failure the destructor does
  // not try again.
  tempFilesFlag = false;
  const std::string dir = tempDirectory();
  int ok = 1;
  std::error_code ec;
  // A missing directory, or one whose existence cannot be checked, counts as nothing to remove.
  if (!fs::exists(dir, ec)) return ok;
  // Every gene copy's file, also those of an earlier sample of other sizes.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Any Ind_*.tmp name is removed, whatever its deme and copy numbers; other files stay and then
    // make the directory removal fail.
    if (name.rfind("Ind_", 0) != 0 || name.size() < 8 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    // ENOENT means the file is already gone, which is not a failure.
    if (std::remove(it->path().c_str()) != 0 && errno != ENOENT) {
      report("Unable to remove the temporary file " + it->path().string() + ": " + std::strerror(errno));
      ok = 0;
    }
  }
  // An error from the iterator's construction or increment ends the loop; files reached before it
  // were still handled.
  if (ec) {
    report("Unable to list the temporary files of " + dir + ": " + ec.message());
    ok = 0;
  }
  // Removing a directory succeeds only when it is empty; an already missing one is not an error.
  if (fs::remove(dir, ec); ec && ec != std::errc::no_such_file_or_directory) {
    report("Unable to remove the directory " + dir + ": " + ec.message());
    ok = 0;
  }
  return ok;
}

int TDataSetStore::clear() {
  flushLoci();
  // removeTempFiles resets the stored-chromosome fields itself; they are reset again below for
  // chromosomes held as loci.
  const int removed = tempFilesFlag ? removeTempFiles() : 1;
  numStoredChroms = 0;
  firstStoredChrom = -1;
  chromColumnsWritten = 0;
  writeCounter = 0;
  polSitesInfo.clear();
  firstSiteList = 0;
  curPolSitesInfo = nullptr;
  columns.clear();
  clearTreeWalks();
  return removed;
}

int TDataSetStore::startEmpty(int numDemes) {
  const int cleared = clear();
  // Counts are reset here, unlike in clear, before the locus arrays are sized.
  resetCounts();
  setNumDemes(numDemes);
  return cleared;
}

void TDataSetStore::resetCounts(int numChroms) {
  totSites = 0;
  totPolymSites = 0;
  // A negative chromosome count gives empty vectors rather than a huge size.
  chromSites.assign(static_cast<std::size_t>(numChroms > 0 ? numChroms : 0), 0);
  chromPolymSites.assign(static_cast<std::size_t>(numChroms > 0 ? numChroms : 0), 0);
  totRecombEvents = 0;
  recPositions.Flush();
}

// ---- Tree walks ----

void TDataSetStore::bufferTreeWalk(const TNode& root, long position) {
  // The first tree this store buffers inserts its own segment at the front, ahead of any segments
  // already taken from other stores.
  if (!ownTrees_) {
    treeSegments.emplace(treeSegments.begin());
    treeSegments.front().fileName = treeFileName();
    ownTrees_ = true;
  }
  TTreeWalks& own = treeSegments.front();
  // The limit is read on every call, so a changed treeWalkMemory applies from the next walk.
  own.memoryLimit = treeWalkMemory;
  own.add(newick_, root, position);
}

void TDataSetStore::refreshMutationTreeWalk(const TNode& root) {
  if (ownTrees_) treeSegments.front().refreshMutations(newick_, root);
}

std::string TDataSetStore::treeFileName() const {
  // The file sits beside the temporary directory, not inside it, so removeTempFiles leaves it
  // alone.
  return workingDirectory + "garbage" + std::to_string(collectionID) + "_trees.tmp";
}

int TDataSetStore::appendTreeWalksOf(TDataSetStore& other) {
  std::size_t memory = 0;
  for (const TTreeWalks& segment : treeSegments) memory += segment.memoryBytes();
  int ok = 1;
  for (TTreeWalks& segment : other.treeSegments) {
    if (segment.records().empty()) continue;
    treeSegments.push_back(std::move(segment));
    // What the segments hold in memory stays within the store's allowance.
    TTreeWalks& taken = treeSegments.back();
    // A taken segment spills only if it would push the total past the allowance, e.g. 0.7 MiB held
    // plus 0.5 MiB against 1 MiB; a failed spill gives 0, but the walks are kept and the loop
    // continues.
    if (memory + taken.memoryBytes() > treeWalkMemory && !taken.spill()) ok = 0;
    memory += taken.memoryBytes();
  }
  // other loses every segment, its own too, so its next bufferTreeWalk starts a fresh front
  // segment.
  other.treeSegments.clear();
  other.ownTrees_ = false;
  return ok;
}

void TDataSetStore::clearTreeWalks(const TThreadTeam& team) {
  const int n = static_cast<int>(treeSegments.size());
  // At least one thread is asked for even with no segments; each segment is cleared by itself,
  // handed out one at a time.
  team.forEach(std::max(1, std::min(team.size(), n)), n, TThreadTeam::Schedule::Dynamic, 1,
               [&](long k) { treeSegments[static_cast<std::size_t>(k)].clear(); });
  // The store's own segment stays, empty, for the buffers' capacity.
  if (ownTrees_) {
    treeSegments.resize(1);
    treeSegments.front().clear();
  } else {
    treeSegments.clear();
  }
}
