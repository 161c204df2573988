// The blocks of a project file that carry the simulated data: the comment block of polymorphic
// sites and recombination events, the samples' data lines and the "[[Structure]]" section.

#include <algorithm>
#include <iostream>
#include <vector>

#include "engine/TDataSetLayout.h"
#include "engine/TDemeCollection.h"
#include "engine/TSiteLineBuilder.h"
#include "engine/veldraFile.h"

namespace {

// 1, or 0 with a message when the stream failed.
int streamStatus(const std::ostream& os, const char* what) {
  if (os) return 1;
  std::cerr << "Unable to write " << what << " to the project file" << std::endl;
  return 0;
}

}  // namespace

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
  int nextAscertained = 0;  // cursor in the ascertained-site list
  long g = 0;               // index of a site over every chromosome
  for (int c = 0; c < numChrom; ++c) {
    const MY_TArrayAsVector<TPolymSiteInfo>* sites = store.sitesOf(c);
    const int m = sites ? sites->count : 0;
    positions.clear();
    for (int k = 0; k < m; ++k) {
      if (written.next(g + k, (*sites)[k].dataType)) positions.push_back((*sites)[k].position + 1);
    }
    os << "# " << positions.size() << " polymorphic positions on chromosome " << c + 1 << "\n";
    if (m == 0) continue;
    if (!positions.empty()) {
      os << "#";
      for (std::size_t k = 0; k < positions.size(); ++k) os << (k ? ", " : "") << positions[k];
      os << "\n";
    }
    if (ascertained) {
      os << "#Ascertained polymorphic positions on chromosome " << c + 1 << "\n";
      bool any = false;
      for (int k = 0; k < m; ++k, ++g) {
        while (nextAscertained < ascertainedSites.count && ascertainedSites[nextAscertained] < g) {
          ++nextAscertained;
        }
        if (nextAscertained < ascertainedSites.count && ascertainedSites[nextAscertained] == g) {
          os << (any ? ", " : "#") << (*sites)[k].position + 1;
          any = true;
          ++nextAscertained;
        }
      }
      os << (any ? "\n" : "#No ascertained polym. sites\n");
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
  return streamStatus(os, "the polymorphic sites");
}

namespace {

// Every sampled deme between its sample header and footer, its lines from `printLines`.
template <class PrintLines>
int writeSamples(const TDemeCollection& coll, std::ostream& os, int genotypic, TSiteLineBuilder& lines,
                 PrintLines printLines) {
  if (!lines.ready()) return 0;
  for (int d = 0; d < coll.demography.numDemes(); ++d) {
    const int n = coll.demography.demes[static_cast<std::size_t>(d)].sampleSize;
    if (n == 0) continue;
    write_Veldra_sample_header(d + 1, n, os, genotypic);
    if (!printLines(coll.genealogy.demes[d], d)) return 0;
    write_Veldra_sample_footer(os);
    if (!streamStatus(os, "the samples")) return 0;
  }
  lines.finish();
  return 1;
}

}  // namespace

int TDemeCollection::writeDataToVeldraFile(std::ostream& os, int const& genotypic, const TDataSetLayout& layout) const {
  TSiteLineBuilder lines(*this, layout, switches->printAllSites);
  return writeSamples(*this, os, genotypic, lines, [&](const TDeme& deme, int d) {
    return deme.printDataForVeldra(os, d, genotypic, lines, *this);
  });
}

int TDemeCollection::writeLociToVeldraFileFromTempFiles(std::ostream& os, int const& genotypic,
                                                        const TDataSetLayout& layout) const {
  if (!store.tempFilesFlag) {
    std::cerr << "TDemeCollection::writeLociToVeldraFileFromTempFiles(): the data set is not in temporary files"
              << std::endl;
    return 0;
  }
  TSiteLineBuilder lines(*this, layout, switches->printAllSites);
  return writeSamples(*this, os, genotypic, lines, [&](const TDeme& deme, int d) {
    return deme.printLociForVeldraFromTempFiles(os, d, genotypic, lines, *this);
  });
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
  return streamStatus(os, "the structure section");
}
