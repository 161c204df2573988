#pragma once

// Fixed text of a project file: the profile section with the openers of the data and samples
// sections, and the opening and closing of one sample's block. Plain writers on a stream: they
// keep no state and report nothing (the caller tests the stream).

#include <iosfwd>

#include "engine/TBlock.h"

// True when the header of a file of this data type declares LocusSeparator=WHITESPACE: every
// marker of a data line is then written after a blank, so a reader counts the markers as tokens.
// DNA and SNP files declare NONE: one character per site, run together.
bool locusSeparatorIsBlank(DataType type);

// "[Profile]" with the number of samples, the genotypic and phase switches and the data type with
// its locus separator, then "[Data]" and "[[Samples]]". SNP data is declared as DNA; a type
// without a text of its own (FREQ) is declared as STANDARD.
void write_Veldra_header(const int& numSamples, const DataType& type, std::ostream& out, const int& genotypic,
                         const int& phased);
// Name ("Sample " and the number), size (individuals: half the gene copies when genotypic) and
// the opening of the sample's data.
void write_Veldra_sample_header(const int& sampleNumber, const int& sampleSize, std::ostream& out,
                                const int& genotypic);
// Closing of a sample's data.
void write_Veldra_sample_footer(std::ostream& out);
