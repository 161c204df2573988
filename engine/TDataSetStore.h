#pragma once

// The simulated data set as a deme collection holds it: the site list of every chromosome it
// started, the site columns in progress, the chromosomes stored (as loci of the sampled demes, or
// in temporary per-individual files), the site and recombination counts, and the walks of the trees
// for the tree files. Each batch of a data set fills a store of its own; after the parallel region
// the master's store takes the batches' in batch order (TDemeCollection::appendStoredDataOf), and
// is emptied at the end of the data set (clear). Copies of a collection never share a store.

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/TLocusAsShortIntArray.h"
#include "engine/TNewickWriter.h"
#include "engine/TSiteColumns.h"
#include "engine/TTreeWalks.h"
#include "engine/recombRecords.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"
#include "foundation/threadTeam.h"

class TNode;

class TDataSetStore {
public:
  int collectionID = 0;  // 0 for the master; batch b: b + 1. Names the temporary directory.
  // The run's output directory, ending in "/", where the temporary directories go; copies of a
  // collection take their master's.
  std::string workingDirectory;

  // ---- Site lists and site columns ----
  // The site list of every chromosome started, chromosome firstSiteList + i at entry i; entry k of
  // a list describes the k-th site column of that chromosome.
  std::deque<MY_TArrayAsVector<TPolymSiteInfo>> polSitesInfo;
  int firstSiteList = 0;
  MY_TArrayAsVector<TPolymSiteInfo>* curPolSitesInfo = nullptr;  // not owned: the list being filled
  // The sampled gene copies' states at the columns held since the last write-out (the last columns
  // of curPolSitesInfo).
  TSiteColumns columns;

  // ---- Stored chromosomes (TDataSetStore.cpp, TDemeCollection_tempFiles.cpp) ----
  // Chromosomes firstStoredChrom .. firstStoredChrom + numStoredChroms - 1, in chromosome order,
  // either all as loci of the sampled demes (one locus per chromosome) or, once tempFilesFlag is
  // set, all in the temporary files: one file per sampled gene copy holding its states at every
  // stored chromosome, in chromosome order.
  std::vector<MY_TIArrayAsVector<TStoredLocus>> loci;  // per deme; owning
  int curChromosome = 0;                                        // the chromosome in progress
  int numStoredChroms = 0;
  int firstStoredChrom = -1;     // -1 while none
  long chromColumnsWritten = 0;  // site columns of the current chromosome already in the files
  int writeCounter = 0;          // writes to the files for the current chromosome
  bool tempFilesFlag = false;    // the files are in use; removed with the store
  int failedChromosome = -1;     // the chromosome that failed in the last batch, else -1
  // A batch's first failed write to its temporary files, said by the driver (empty: none).
  std::string tempFileFailure;

  // ---- Counts of the data set ----
  // Sites simulated (a position with several sites counts each): 64 bits, a genome passes 2^31.
  long totSites = 0;
  int totPolymSites = 0;
  std::vector<long> chromSites;      // per chromosome: sites
  std::vector<int> chromPolymSites;  // per chromosome: polymorphic sites
  int totRecombEvents = 0;
  // Every recombination of the chromosomes, in chromosome order: kept only for the project file
  // (none under -x), which writes them.
  MY_TArrayAsVector<TRecPosInfo> recPositions{0, 1000};

  // ---- Tree walks (TDataSetStore.cpp) ----
  // The trees' walks (their Newick texts are made from them as the files are written), so that the
  // tree files are written after the parallel region in chromosome order whatever the thread
  // count, and the simulation takes no lock for them: those of the trees this store made (a
  // batch's, treeSegments[0] once it made one), then those taken from other stores (the master's,
  // from its batches) in the order taken. Each segment keeps at most treeWalkMemory bytes in
  // memory and the rest in a temporary file of its own.
  std::vector<TTreeWalks> treeSegments;
  std::size_t treeWalkMemory = std::size_t{1} << 20;

  TDataSetStore() = default;
  TDataSetStore(const TDataSetStore&) = delete;
  TDataSetStore& operator=(const TDataSetStore&) = delete;
  // Removes the temporary files when in use (a failure is reported).
  ~TDataSetStore();

  // Site list of chromosome c, null when this store has none.
  const MY_TArrayAsVector<TPolymSiteInfo>* sitesOf(int c) const;
  // The site list of chromosome c, empty: a new one after the last (the first one may be any
  // chromosome), or the existing one emptied. Null, after a message, for a chromosome that neither
  // follows the lists nor is among them.
  MY_TArrayAsVector<TPolymSiteInfo>* newSiteList(int c);
  // The lists of `batch`, which must follow this store's, move to the end of this store's; the
  // batch keeps none. 1, or 0 after a message.
  [[nodiscard]] int appendSiteListsOf(TDataSetStore& batch);

  // n per-deme locus arrays (capacity 10, growth step 100), the old ones freed when n differs.
  void setNumDemes(int n);
  // Frees every stored locus; the slots stay.
  void flushLoci();

  // Directory of the temporary files: workingDirectory, "garbage", collectionID.
  std::string tempDirectory() const;
  // File of gene copy `copy` (from 1) of deme `deme` (from 1): tempDirectory(), "/Ind_", deme,
  // "_", copy, ".tmp".
  std::string tempFileName(int deme, int copy) const;
  // Removes the temporary files and the directory (a missing one is not an error) and clears
  // tempFilesFlag; chromosomes stored in the files are forgotten. 1, or 0 after a message
  // naming what could not be removed.
  [[nodiscard]] int removeTempFiles();
  // Nothing stored any more: loci freed, files removed, site lists and tree walks gone (the counts
  // stay, describing the data set until the next one starts). 1, or 0 after a message (the files
  // could not be removed).
  [[nodiscard]] int clear();
  // The counts of a data set of numChroms chromosomes back to zero.
  void resetCounts(int numChroms = 0);
  // An empty store for numDemes demes: nothing stored, no counts (a copy's). 1, or 0 after a
  // message (old files could not be removed).
  [[nodiscard]] int startEmpty(int numDemes);

  // Appends the walk of the tree below root (what its texts, with branch lengths in generations
  // and with the number of mutations per branch, are made from) starting at marker `position`.
  void bufferTreeWalk(const TNode& root, long position);
  // Records the last buffered tree again from the tree below root, whose mutation counts grew
  // since (a stretch laid on a tree that a recombination left as it was). Nothing when no tree is
  // buffered.
  void refreshMutationTreeWalk(const TNode& root);
  // Forgets the buffered walks and removes their files, on the team's threads (freeing the pages
  // of large files takes time).
  void clearTreeWalks(const TThreadTeam& team = TThreadTeam{});
  // The tree walks of `other` follow this store's, in their order, taken whole with their files;
  // `other` keeps none. Walks in memory beyond treeWalkMemory go to their files. 1, or 0 after a
  // message (a file could not be written).
  [[nodiscard]] int appendTreeWalksOf(TDataSetStore& other);
  // Trees buffered or taken.
  std::size_t numTrees() const {
    std::size_t n = 0;
    for (const TTreeWalks& segment : treeSegments) n += segment.records().size();
    return n;
  }
  // The file of the walks this store makes: workingDirectory, "garbage", collectionID,
  // "_trees.tmp".
  std::string treeFileName() const;

private:
  bool ownTrees_ = false;  // treeSegments[0] holds the walks this store made
  TNewickWriter newick_;   // records this store's walks, its stack kept between trees
};
