/*
 * Writes the fixed text of a project file. One switch maps each data type to its DataType text and
 * locus separator. Both the header writer and locusSeparatorIsBlank read that switch, so the
 * declared separator and the separator test always agree. The writers keep no state: the header
 * comes first, then each sample's data goes between its sample header and its footer.
 */
#include "engine/veldraFile.h"

#include <ostream>
#include <string_view>

namespace {

// Text after "\tDataType=" and the locus separator line of a data type.
struct TypeText {
  const char* name;
  const char* separator;
};

// DNA and SNP share one entry. Every other type, FREQ included, falls to the default STANDARD with
// WHITESPACE.
TypeText typeText(DataType type) {
  switch (type) {
    case MICROSAT:
      return {"MICROSAT", "WHITESPACE"};
    case RFLP:
      return {"RFLP", "WHITESPACE"};
    case DNA:
    case SNP:
      return {"DNA", "NONE"};
    default:
      return {"STANDARD", "WHITESPACE"};
  }
}

}  // namespace

// Tests the separator text that typeText returns, so changing a separator in the switch changes
// this answer as well.
bool locusSeparatorIsBlank(DataType type) { return std::string_view(typeText(type).separator) == "WHITESPACE"; }

void write_Veldra_header(const int& numSamples, const DataType& type, std::ostream& out, const int& genotypic,
                         const int& phased) {
  const TypeText text = typeText(type);
  out << "\n[Profile]\n"
      << "\tTitle=\"A series of simulated samples\"\n"
      << "\tNbSamples=" << numSamples << "\n\n"
      << (genotypic ? "\tGenotypicData=1\n" : "\tGenotypicData=0\n")
      << (phased ? "\tGameticPhase=1\n" : "\tGameticPhase=0\n")
      << "\tRecessiveData=0\n"
      << "\tDataType=" << text.name << "\n"
      << "\tLocusSeparator=" << text.separator << "\n"
      << "\tMissingData='?'\n"
      << "\n[Data]\n"
      << "\t[[Samples]]\n";
}

void write_Veldra_sample_header(const int& sampleNumber, const int& sampleSize, std::ostream& out,
                                const int& genotypic) {
  // Integer division when genotypic: 8 gene copies give SampleSize=4, and an odd count such as 7
  // gives 3.
  out << "\t\tSampleName=\"Sample " << sampleNumber << "\"\n"
      << "\t\tSampleSize=" << (genotypic ? sampleSize / 2 : sampleSize) << "\n\t\tSampleData= {\n";
}

void write_Veldra_sample_footer(std::ostream& out) { out << "\n}\n"; }
