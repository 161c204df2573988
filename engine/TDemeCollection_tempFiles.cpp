// Stored chromosomes of a data set: loci in memory, or temporary per-individual files once a
// chromosome holds more polymorphic sites than the memory cap. Each collection has its own
// directory, so parallel batches never share a file; merging batches runs on the main thread.

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "engine/errorMessage.h"
#include "foundation/TFirstFailure.h"
#include "foundation/fileSystem.h"
#include "foundation/interruption.h"
#include "foundation/messageText.h"

namespace {

// Messages may come from parallel batches: one critical section keeps lines whole.
void report(const std::string& text) {
  writeErrorMessage([&](std::ostream& os) { os << text << std::endl; });
}

// Sampled gene copies of deme d.
int sampleOf(const TDemeCollection& coll, int d) {
  return coll.demography.demes[static_cast<std::size_t>(d)].sampleSize;
}

// True when both collections have the same demes and samples; else a message.
bool sameSamples(const TDemeCollection& a, const TDemeCollection& b) {
  bool same = a.demography.numDemes() == b.demography.numDemes();
  for (int d = 0; same && d < a.demography.numDemes(); ++d) same = sampleOf(a, d) == sampleOf(b, d);
  if (!same) report("TDemeCollection: the batch's demes or samples differ from the collection's");
  return same;
}

// Writes `text` to the file (truncated or appended to); false with the reason in `message`.
bool writeFile(const std::string& path, const std::string& text, bool truncate, std::string& message) {
  errno = 0;  // the reason is the open's, the write's or the close's
  std::ofstream out(path, std::ios::out | std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
  if (out) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
  }
  if (!out) {
    message = "Unable to write the temporary file \"" + path + "\"" + reasonText(errno);
    return false;
  }
  return true;
}

// A write to the temporary files failed: a batch keeps the message for the driver, which says the
// first in batch order (the batches write at once, and would each say theirs); the run's own
// collection says it.
void writeFailure(TDataSetStore& store, const std::string& message) {
  if (store.collectionID == 0) {
    report(message);
  } else if (store.tempFileFailure.empty()) {
    store.tempFileFailure = message;
  }
}

// Site list of stored chromosome c of `coll`; null after a message.
const MY_TArrayAsVector<TPolymSiteInfo>* storedSites(const TDemeCollection& coll, int c) {
  if (const MY_TArrayAsVector<TPolymSiteInfo>* sites = coll.store.sitesOf(c)) return sites;
  report("TDemeCollection: no site list for chromosome " + std::to_string(c + 1));
  return nullptr;
}

// Appends the file text of states[0 .. count-1] (8- or 16-bit), the states of sites first ..
// first+count-1 of `sites`, held by `tip`. A site of a type without text gets none, with a message
// naming the tip (its slot and deme); the reader skips such sites alike.
template <class State>
void appendStates(std::string& out, const State* states, long count, const MY_TArrayAsVector<TPolymSiteInfo>& sites,
                  long first, const TNode* tip, bool dnaAsDigits) {
  for (long i = 0; i < count; ++i) {
    if (!appendTempFileState(out, states[i], sites, first + i, dnaAsDigits)) {
      std::ostringstream text;
      text << "void TNode::writeAndFormatPolymLoci(ostream & os): unhandled data type in individual "
           << (tip ? tip->pos : -1) << " in deme " << (tip ? tip->deme : -1);
      report(text.str());
    }
  }
}

// The sampled gene copies of `coll` as (deme, copy), in deme then copy order.
std::vector<std::pair<int, int>> sampledCopies(const TDemeCollection& coll) {
  std::vector<std::pair<int, int>> copies;
  for (int d = 0; d < coll.demography.numDemes(); ++d) {
    for (int k = 0; k < sampleOf(coll, d); ++k) copies.emplace_back(d, k);
  }
  return copies;
}

// Runs work(i, buffer, message) for i = 0 .. numCopies-1 (the gene copies in order) on the team's
// threads, each with a buffer of its own made by makeBuffer(); work returns false with the reason
// in `message` (none when it gave up for a stop). 1, or 0 after the message of the first failed
// copy in order that has one.
template <class MakeBuffer, class Work>
int forEveryCopy(std::size_t numCopies, const TThreadTeam& team, MakeBuffer makeBuffer, Work work) {
  const int threads = std::max(1, std::min(team.size(), static_cast<int>(numCopies)));
  TFirstFailure failure;
  team.region(threads, [&] {
    auto buffer = makeBuffer();
    std::string message;
#pragma omp for schedule(dynamic, 8)
    for (std::size_t i = 0; i < numCopies; ++i) {
      if (failure.skips(static_cast<long>(i))) continue;
      if (stopRequested()) {  // the data set is given up for a signal: the run says so
        failure.note(static_cast<long>(i), std::string());
        continue;
      }
      try {
        if (!work(i, buffer, message)) failure.note(static_cast<long>(i), message);
      } catch (const std::bad_alloc&) {
        failure.note(static_cast<long>(i), "TDemeCollection: not enough memory for the temporary files");
      }
    }
  });
  if (!failure.failed()) return 1;
  (void)failure.report();  // a stop alone says nothing: the run says it
  return 0;
}

// Writes the loci `from` stores to the files of `to` (appended, or truncating them first): for
// every gene copy the text of its row at every stored chromosome, in chromosome order; the team's
// threads share out the gene copies.
bool writeStoredLociToFiles(const TDemeCollection& from, const TDemeCollection& to, bool truncate,
                            const TThreadTeam& team) {
  const TDataSetStore& store = from.store;
  for (int d = 0; d < to.demography.numDemes(); ++d) {
    const int n = sampleOf(to, d);
    if (n == 0) continue;
    const MY_TIArrayAsVector<TStoredLocus>& loci = store.loci[static_cast<std::size_t>(d)];
    if (loci.count != store.numStoredChroms) {
      report("TDemeCollection: deme " + std::to_string(d + 1) + " holds " + std::to_string(loci.count) + " loci for " +
             std::to_string(store.numStoredChroms) + " stored chromosomes");
      return false;
    }
    for (int i = 0; i < store.numStoredChroms; ++i) {
      const int c = store.firstStoredChrom + i;
      const MY_TArrayAsVector<TPolymSiteInfo>* sites = storedSites(from, c);
      const TStoredLocus* locus = loci[i];
      if (!sites) return false;
      if (!locus || locus->numRows() != n || locus->numCols() != sites->count) {
        report("TDemeCollection: the locus of chromosome " + std::to_string(c + 1) + " in deme " +
               std::to_string(d + 1) + " does not match its site list");
        return false;
      }
    }
  }
  const std::vector<std::pair<int, int>> copies = sampledCopies(to);
  const bool digits = from.switches->outputDnaAsSnp;
  auto writeCopy = [&](std::size_t copy, std::string& text, std::string& message) {
    const auto [d, k] = copies[copy];
    const TNodeArray& tips = from.genealogy.demes[d].sampledNodes;
    const TNode* tip = k < tips.size() ? tips[k] : nullptr;
    const MY_TIArrayAsVector<TStoredLocus>& loci = store.loci[static_cast<std::size_t>(d)];
    text.clear();
    for (int i = 0; i < store.numStoredChroms; ++i) {
      const MY_TArrayAsVector<TPolymSiteInfo>& sites = *store.sitesOf(store.firstStoredChrom + i);
      const TStoredLocus& locus = *loci[i];
      if (locus.numCols() > 0 && locus.isWide) {
        appendStates(text, locus.wide.rows[k], locus.numCols(), sites, 0, tip, digits);
      }
      if (locus.numCols() > 0 && !locus.isWide) {
        appendStates(text, locus.narrow.rows[k], locus.numCols(), sites, 0, tip, digits);
      }
    }
    return writeFile(to.store.tempFileName(d + 1, k + 1), text, truncate, message);
  };
  return forEveryCopy(copies.size(), team, [] { return std::string(); }, writeCopy);
}

// Appends every file of `from` to the file of the same gene copy of `to`, byte for byte, and
// removes it; the team's threads share out the gene copies.
bool appendFiles(const TDemeCollection& from, const TDemeCollection& to, const TThreadTeam& team) {
  const std::vector<std::pair<int, int>> copies = sampledCopies(to);
  auto appendCopy = [&](std::size_t copy, std::vector<char>& buffer, std::string& message) {
    const auto [d, k] = copies[copy];
    const std::string source = from.store.tempFileName(d + 1, k + 1);
    const std::string target = to.store.tempFileName(d + 1, k + 1);
    std::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in) {
      message = "Unable to read file " + source;
      return false;
    }
    errno = 0;
    std::ofstream out(target, std::ios::out | std::ios::binary | std::ios::app);
    if (!out) {
      message = "Unable to write the temporary file \"" + target + "\"" + reasonText(errno);
      return false;
    }
    int error = 0;  // of the first write that failed
    while (in && out) {
      // The data set is given up for a signal: the rest of a long file is not copied.
      if (stopRequested()) {
        message.clear();
        return false;
      }
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      errno = 0;
      out.write(buffer.data(), in.gcount());
      if (!out) error = errno;
    }
    if (out) {
      errno = 0;
      out.close();
      if (!out) error = errno;
    }
    if (!out) {
      message = "Unable to write the temporary file \"" + target + "\"" + reasonText(error);
      return false;
    }
    if (in.bad()) {
      message = "Unable to append file " + source + " to " + target;
      return false;
    }
    // Gone at once, while the threads share the work: the batch's directory is removed after the
    // merge (a file left behind is removed, or reported, then).
    in.close();
    std::remove(source.c_str());
    return true;
  };
  return forEveryCopy(copies.size(), team, [] { return std::vector<char>(1 << 16); }, appendCopy);
}

}  // namespace

int TDemeCollection::useTempFiles(const TThreadTeam& team) {
  if (store.tempFilesFlag) return 1;
  const std::string dir = store.tempDirectory();
  errno = 0;
  if (!makeDir(dir.c_str())) {
    writeFailure(store, "Unable to create the directory " + dir + " for temporary files" + reasonText(errno));
    return 0;
  }
  store.tempFilesFlag = true;  // from here on removal cleans up whatever was written
  if (!writeStoredLociToFiles(*this, *this, true, team)) return 0;
  flushLoci();
  return 1;
}

// Number of columns held in memory for the current chromosome (its sites not yet written out);
// -1, after a message naming `who`, when the site list and the columns disagree.
long TDemeCollection::heldColumns(const char* who) const {
  if (!store.curPolSitesInfo) {
    report(std::string(who) + ": no site list for the current chromosome");
    return -1;
  }
  const long held = store.curPolSitesInfo->count - store.chromColumnsWritten;
  const TSiteColumns& columns = store.columns;
  if (held < 0 || columns.numColumns() != held || (held > 0 && columns.numTips() != genealogy.tree.n)) {
    report(std::string(who) + ": the site columns hold " + std::to_string(columns.numColumns()) + " states of " +
           std::to_string(columns.numTips()) + " gene copies for " + std::to_string(held) + " sites of " +
           std::to_string(genealogy.tree.n));
    return -1;
  }
  return held;
}

int TDemeCollection::writePolymLociToTempFiles() {
  const long held = heldColumns("TDemeCollection::writePolymLociToTempFiles()");
  if (held < 0 || !useTempFiles()) return 0;
  // The gene copies' states in rows, a few copies at a time.
  constexpr int copiesAtOnce = 64;
  std::vector<short> states(static_cast<std::size_t>(copiesAtOnce) * static_cast<std::size_t>(held));
  std::vector<short*> rows(copiesAtOnce);
  for (int i = 0; i < copiesAtOnce; ++i) rows[i] = states.data() + static_cast<std::size_t>(i) * held;
  std::vector<int> tips;
  std::string text;
  for (int d = 0; d < genealogy.numDemes; ++d) {
    const TDeme& deme = genealogy.demes[d];
    const int n = sampleOf(*this, d);
    for (int k0 = 0; k0 < n; k0 += copiesAtOnce) {
      const int k1 = std::min(n, k0 + copiesAtOnce);
      tips.clear();
      for (int k = k0; k < k1; ++k) {
        const TNode* tip = k < deme.sampledNodes.size() ? deme.sampledNodes[k] : nullptr;
        if (!tip || tip->pos < 0 || tip->pos >= store.columns.numTips()) {
          report("TDemeCollection::writePolymLociToTempFiles(): gene copy " + std::to_string(k + 1) + " of deme " +
                 std::to_string(d + 1) + " is no tip of the site columns");
          return 0;
        }
        tips.push_back(tip->pos);
      }
      const TSiteColumns::RowsOut<short> out{tips.data(), k1 - k0, rows.data()};
      store.columns.copyRowsOut(&out, 1, false);
      for (int k = k0; k < k1; ++k) {
        text.clear();
        appendStates(text, rows[k - k0], held, *store.curPolSitesInfo, store.chromColumnsWritten,
                     deme.sampledNodes[k], switches->outputDnaAsSnp);
        std::string message;
        if (!writeFile(store.tempFileName(d + 1, k + 1), text, false, message)) {
          writeFailure(store, message);
          return 0;
        }
      }
    }
  }
  store.chromColumnsWritten += held;
  ++store.writeCounter;
  return 1;
}

int TDemeCollection::writeLocusDataToArrayNew() {
  const long held = heldColumns("TDemeCollection::writeLocusDataToArrayNew()");
  if (held < 0) return 0;
  // Every sampled deme's locus is made first, then filled block of columns after block, each block
  // freed once copied: the states are not held twice.
  std::vector<std::vector<int>> tips(static_cast<std::size_t>(demography.numDemes()));
  std::vector<TSiteColumns::RowsOut<char>> narrow;
  std::vector<TSiteColumns::RowsOut<short>> wide;
  for (int d = 0; d < demography.numDemes(); ++d) {
    if (sampleOf(*this, d) == 0) continue;
    TStoredLocus* locus = genealogy.demes[d].printHaplotypesToDataArray(*this, held);
    if (!locus) return 0;
    const TNodeArray& sampled = genealogy.demes[d].sampledNodes;
    for (int k = 0; k < sampled.size() && k < locus->numRows(); ++k) tips[d].push_back(sampled[k]->pos);
    if (held == 0) continue;
    if (locus->isWide) {
      wide.push_back({tips[d].data(), locus->numRows(), locus->wide.rows});
    } else {
      narrow.push_back({tips[d].data(), locus->numRows(), locus->narrow.rows});
    }
  }
  if (store.columns.wide()) {
    store.columns.copyRowsOut(wide.data(), static_cast<int>(wide.size()), true);
  } else {
    store.columns.copyRowsOut(narrow.data(), static_cast<int>(narrow.size()), true);
  }
  return 1;
}

int TDemeCollection::storeChromosomeStates() {
  if (store.numStoredChroms > 0 && store.curChromosome != store.firstStoredChrom + store.numStoredChroms) {
    report("TDemeCollection::storeChromosomeStates(): chromosome " + std::to_string(store.curChromosome + 1) +
           " does not follow the " + std::to_string(store.numStoredChroms) + " stored from chromosome " +
           std::to_string(store.firstStoredChrom + 1));
    return 0;
  }
  if (!(store.tempFilesFlag ? writePolymLociToTempFiles() : writeLocusDataToArrayNew())) return 0;
  if (store.numStoredChroms == 0) store.firstStoredChrom = store.curChromosome;
  ++store.numStoredChroms;
  store.chromColumnsWritten = 0;
  store.writeCounter = 0;
  return 1;
}

int TDemeCollection::appendStoredDataOf(TDemeCollection& batch, const TThreadTeam& team) {
  if (!sameSamples(*this, batch)) return 0;
  if (batch.store.numStoredChroms > 0) {
    if (store.numStoredChroms > 0 && batch.store.firstStoredChrom != store.firstStoredChrom + store.numStoredChroms) {
      report("TDemeCollection::appendStoredDataOf(): the batch's chromosomes from " +
             std::to_string(batch.store.firstStoredChrom + 1) + " do not follow the " +
             std::to_string(store.numStoredChroms) + " stored from chromosome " +
             std::to_string(store.firstStoredChrom + 1));
      return 0;
    }
    if (store.numStoredChroms == 0) store.firstStoredChrom = batch.store.firstStoredChrom;
    if (batch.store.tempFilesFlag) {
      if (!useTempFiles(team) || !appendFiles(batch, *this, team)) return 0;
    } else if (store.tempFilesFlag) {
      if (!writeStoredLociToFiles(batch, *this, false, team)) return 0;
    } else {
      for (int d = 0; d < demography.numDemes(); ++d) {
        MY_TIArrayAsVector<TStoredLocus>& from = batch.store.loci[static_cast<std::size_t>(d)];
        if (sampleOf(batch, d) > 0 && from.count != batch.store.numStoredChroms) {
          report("TDemeCollection::appendStoredDataOf(): deme " + std::to_string(d + 1) + " of the batch holds " +
                 std::to_string(from.count) + " loci for " + std::to_string(batch.store.numStoredChroms) +
                 " chromosomes");
          return 0;
        }
        for (int i = 0; i < from.count; ++i) {
          if (!store.loci[static_cast<std::size_t>(d)].Add(from[i])) {
            report("TDemeCollection::appendStoredDataOf(): memory error !");
            return 0;
          }
          from[i] = nullptr;  // owned by this collection now
        }
      }
    }
    // The stored chromosomes' site lists come with them.
    if (!store.appendSiteListsOf(batch.store)) return 0;
    store.numStoredChroms += batch.store.numStoredChroms;
  }
  batch.flushLoci();
  batch.store.numStoredChroms = 0;
  batch.store.firstStoredChrom = -1;
  return batch.store.tempFilesFlag ? batch.store.removeTempFiles() : 1;
}

int TDemeCollection::clearStoredData() { return store.clear(); }

