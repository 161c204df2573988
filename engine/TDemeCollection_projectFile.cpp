// The blocks of a project file that carry the simulated data: the comment block of polymorphic
// sites and recombination events, the samples' data lines and the "[[Structure]]" section.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "engine/veldraFile.h"
#include "foundation/TOrderedPieces.h"
#include "foundation/interruption.h"

int TDemeCollection::writePolSiteInfo(std::ostream& os, int const& numChrom,
                                      const MY_TArrayAsVector<int>* ascertainedList) const {
  const bool ascertained = switches->SNPascertainment;
  static const MY_TArrayAsVector<int> none;
  const MY_TArrayAsVector<int>& ascertainedSites = ascertainedList ? *ascertainedList : none;
  os << "#Number of independent chromosomes: " << numChrom << "\n";
  os << "#Total number of polymorphic sites: " << store.totPolymSites << "\n";
  if (switches->maxNumSNPs != 0) os << "#Reporting status of a maximum of " << switches->maxNumSNPs << " sites\n";
  if (ascertained) {
    os << "#ASCERTAINED DATA\n"
       << "#Ascertained deme: " << switches->ascertainedDeme << "\n"
       << "#Number of ascertained chromomosomes: " << switches->ascertainedSize << "\n"
       << "#Number of polym. sites meeting ascertainment criterion: " << ascertainedSites.count << "\n";
  }
  // Per chromosome the positions of the sites the data lines hold, in their order.
  TWrittenSites written(ascertained, ascertainedList, switches->maxNumSNPs);
  std::vector<long> positions;
  std::vector<char> held;   // per site of the chromosome: whether the lines hold it
  int nextAscertained = 0;  // cursor in the ascertained-site list
  long g = 0;               // index of a site over every chromosome
  for (int c = 0; c < numChrom; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = store.sitesOf(c);
    const int m = sites ? sites->count : 0;
    positions.clear();
    held.assign(static_cast<std::size_t>(m), 0);
    for (int k = 0; k < m; ++k) {
      held[k] = written.next(g + k, (*sites)[k].dataType);
      if (held[k]) positions.push_back((*sites)[k].position + 1);
    }
    os << "# " << positions.size() << " polymorphic positions on chromosome " << c + 1 << "\n";
    if (m == 0) continue;
    if (!positions.empty()) {
      os << "#";
      for (std::size_t k = 0; k < positions.size(); ++k) os << (k ? ", " : "") << positions[k];
      os << "\n";
    }
    if (ascertained) {
      // The ascertained sites the lines hold (-s N leaves out the DNA sites after the first N).
      os << "#Ascertained polymorphic positions on chromosome " << c + 1 << "\n";
      bool any = false;
      int beyondCap = 0;  // ascertained sites of the chromosome the lines leave out
      for (int k = 0; k < m; ++k, ++g) {
        while (nextAscertained < ascertainedSites.count && ascertainedSites[nextAscertained] < g) {
          ++nextAscertained;
        }
        if (nextAscertained < ascertainedSites.count && ascertainedSites[nextAscertained] == g) {
          if (held[k]) {
            os << (any ? ", " : "#") << (*sites)[k].position + 1;
            any = true;
          } else {
            ++beyondCap;
          }
          ++nextAscertained;
        }
      }
      if (any) {
        os << "\n";
      } else if (beyondCap > 0) {
        // An ascertained site is left out of the lines only by the cap on DNA sites.
        if (beyondCap == 1) {
          os << "#The ascertained polym. site of this chromosome lies beyond the -s cap: it is not written\n";
        } else {
          os << "#The " << beyondCap << " ascertained polym. sites of this chromosome lie beyond the -s cap: none is "
             << "written\n";
        }
      } else {
        os << "#No ascertained polym. sites\n";
      }
    } else {
      g += m;
    }
  }
  if (store.recPositions.count > 0) {
    // Events grouped by chromosome, each group in recording order. The merge lists them so
    // already: only a list out of chromosome order is sorted (stably).
    const TRecPosInfo* events = store.recPositions.data;
    const int numEvents = store.recPositions.count;
    auto byChromosome = [](const TRecPosInfo& a, const TRecPosInfo& b) { return a.chromosome < b.chromosome; };
    std::vector<TRecPosInfo> sorted;
    if (!std::is_sorted(events, events + numEvents, byChromosome)) {
      sorted.assign(events, events + numEvents);
      std::stable_sort(sorted.begin(), sorted.end(), byChromosome);
      events = sorted.data();
    }
    os << "\n#Total number of recombination events: " << numEvents << "\n"
       << "#Positions of recombination events: ";
    for (int i = 0; i < numEvents; ++i) {
      const TRecPosInfo& event = events[i];
      const bool opens = i == 0 || events[i - 1].chromosome != event.chromosome;
      if (opens) {
        os << "\n# " << "Chromosome " << event.chromosome + 1 << "\n" << "#\t";
      } else {
        os << ", ";
      }
      os << event.position;
    }
    os << "\n\n";
  }
  return os ? 1 : 0;  // a failed stream is said by its owner, with the file and the reason
}

namespace {

// The lines of one sampled deme: deme `deme` with n gene copies, its first line the line `first`
// of the data set; the text before its first line and after its last.
struct DemeLines {
  int deme;
  int n;
  long first;
  std::string header;
  std::string footer;
};

// The deme of line `line` of the data set.
const DemeLines& demeOf(const std::vector<DemeLines>& demes, long line) {
  return *std::prev(
      std::upper_bound(demes.begin(), demes.end(), line, [](long l, const DemeLines& e) { return l < e.first; }));
}

std::string sampleHeader(int deme, int n, int genotypic) {
  std::ostringstream text;
  write_Veldra_sample_header(deme + 1, n, text, genotypic);
  return text.str();
}

std::string sampleFooter() {
  std::ostringstream text;
  write_Veldra_sample_footer(text);
  return text.str();
}

// Every sampled deme between its sample header and footer, its lines made by the team's threads
// and written in order. The lines come from the loci in memory or, fromFiles, from the temporary
// files. Each line is cut into the plan's segments, one piece each; from memory a thread takes a
// piece at a time, from the files a whole line (the file of its gene copy is read in order).
int writeSamples(const TDemeCollection& coll, std::ostream& os, int genotypic, const TDataSetLayout& layout,
                 const TThreadTeam& team, std::size_t pieceSize, bool fromFiles) {
  TSiteLinePlan plan(coll, layout, coll.switches->printAllSites);
  if (!plan.ready()) return 0;
  std::vector<DemeLines> demes;
  long numLines = 0;
  for (int d = 0; d < coll.demography.numDemes(); ++d) {
    const int n = coll.demography.demes[static_cast<std::size_t>(d)].sampleSize;
    if (n == 0) continue;
    demes.push_back({d, n, numLines, sampleHeader(d, n, genotypic), sampleFooter()});
    // Lines are written only for a data set of at least one chromosome.
    if (plan.numChromosomes() > 0) numLines += n;
    const int held = coll.store.loci[static_cast<std::size_t>(d)].count;
    if (!fromFiles && plan.numChromosomes() > 0 && held < plan.numChromosomes()) {
      std::cerr << "Deme " << d + 1 << " holds " << held << " loci for " << plan.numChromosomes() << " chromosomes"
                << std::endl;
      return 0;
    }
  }
  if (numLines == 0) {
    for (const DemeLines& deme : demes) os << deme.header << deme.footer;
    return os ? 1 : 0;  // a failed stream is said by its owner, with the file and the reason
  }
  const int threads = team.size();
  if (!plan.cut(threads > 1 ? pieceSize : 0)) return 0;
  const int numSegments = plan.numSegments();
  const long numPieces = numLines * numSegments;
  // A failed write is said by the stream's owner, which knows the file.
  TOrderedPieces pieces(os, numPieces, threads > 1 ? 4 * threads : 1, std::string());
  const long numTasks = fromFiles ? numLines : numPieces;
  std::atomic<long> nextTask{0};
  GlobalRandom afterLine;  // the letters' generator at the end of the last line
  team.region(threads, [&] {
    TSiteLineBuilder lines(plan);
    // Piece j of line `line` (k-th of its deme) from `source`. False when it was not made.
    long current = 0;  // the piece in the making
    auto makePiece = [&](long line, int j, auto& source) {
      const long i = line * numSegments + j;
      current = i;
      if (stopRequested()) {  // the data set is given up: the run says so
        pieces.fail(i, std::string());
        return false;
      }
      TOrderedPieces::Piece* piece = pieces.claim(i);
      if (!piece) return false;
      const DemeLines& deme = demeOf(demes, line);
      const int k = static_cast<int>(line - deme.first);
      lines.startPiece(&pieces, i, *piece);
      if (j == 0) {
        if (k == 0) lines.appendText(deme.header);
        lines.beginLine(deme.deme, k, genotypic);
      }
      lines.startSegment(j);
      if (!lines.appendSegment(source, j)) {
        pieces.fail(i, source.message());
        return false;
      }
      if (j == numSegments - 1) {
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, TTempFileStates>) {
          if (!source.atEnd()) {
            pieces.fail(i, "The temporary file " + source.path() + " holds more states than the data set has sites");
            return false;
          }
        }
        lines.endLine();
        if (k == deme.n - 1) lines.appendText(deme.footer);
      }
      lines.endPiece();
      if (i == numPieces - 1) afterLine = lines.letters();
      pieces.complete(i);
      return true;
    };
    for (long task = nextTask++; task < numTasks; task = nextTask++) {
      const long line = fromFiles ? task : task / numSegments;
      current = fromFiles ? line * numSegments : task;
      if (pieces.stoppedBy(current)) continue;
      const DemeLines& deme = demeOf(demes, line);
      try {
        if (fromFiles) {
          TTempFileStates states(coll.store.tempFileName(deme.deme + 1, static_cast<int>(line - deme.first) + 1));
          if (!states.isOpen()) {
            pieces.fail(line * numSegments, "Unable to read the temporary file " + states.path());
            continue;
          }
          for (int j = 0; j < numSegments && makePiece(line, j, states); ++j) {
          }
        } else {
          TLocusRowStates states(coll.store.loci[static_cast<std::size_t>(deme.deme)], deme.deme,
                                 static_cast<int>(line - deme.first));
          makePiece(line, static_cast<int>(task % numSegments), states);
        }
      } catch (const std::bad_alloc&) {
        pieces.fail(current, "Not enough memory to write the data lines of the project file");
      }
    }
  });
  if (!pieces.finish()) return 0;
  plan.finish(afterLine);
  return 1;
}

}  // namespace

int TDemeCollection::writeDataToVeldraFile(std::ostream& os, int const& genotypic, const TDataSetLayout& layout,
                                           const TThreadTeam& team, std::size_t pieceSize) const {
  return writeSamples(*this, os, genotypic, layout, team, pieceSize, false);
}

int TDemeCollection::writeLociToVeldraFileFromTempFiles(std::ostream& os, int const& genotypic,
                                                        const TDataSetLayout& layout, const TThreadTeam& team,
                                                        std::size_t pieceSize) const {
  if (!store.tempFilesFlag) {
    std::cerr << "TDemeCollection::writeLociToVeldraFileFromTempFiles(): the data set is not in temporary files"
              << std::endl;
    return 0;
  }
  return writeSamples(*this, os, genotypic, layout, team, pieceSize, true);
}

int TDemeCollection::write_group_section_to_Veldra_file(std::ostream& os) const {
  os << "\n[[Structure]]\n"
     << "\n\tStructureName=\"Simulated data\""
     << "\n\tNbGroups=1"
     << "\n\tGroup={";
  for (int d = 0; d < genealogy.numDemes; ++d) {
    if (demography.demes[static_cast<std::size_t>(d)].sampleSize != 0) os << "\n\t   \"Sample " << d + 1 << "\"";
  }
  os << "\n\t}" << "\n";
  return os ? 1 : 0;  // a failed stream is said by its owner, with the file and the reason
}
