#pragma once

#include <iosfwd>
#include <string>

// Line and number reading shared by the readers of observed-SFS files.
namespace sfs_text {

// Reads one line without its line end (and without a carriage return before it); false at the end.
bool readLine(std::istream& is, std::string& line);
// Seeks to pos; at pos 0 skips the observation-count line and the label line.
void seekObservation(std::istream& is, long pos);
// Position after what has been read (the end of the stream when it was reached).
long positionAfter(std::istream& is);
// Parses up to `wanted` numbers from line[start..] into out; returns how many were read before
// the line ended or a token failed to parse.
int parseNumbers(const std::string& line, std::size_t start, double* out, int wanted);
// Number of numbers at the start of line[start..], up to the first token that is not one.
int countNumbers(const std::string& line, std::size_t start);
// True when line[start..] reads as a count line ("2 observations", "3 observations. No. of demes
// ..."): an integer followed by a word starting with "observation".
bool isCountLine(const std::string& line, std::size_t start = 0);
// Message for a second count line where observation `obs` belongs (spectra appended under a
// count of their own); returns 0.
int reportSecondCountLine(const std::string& fileName, int obs, const std::string& line);
// Number of blank-separated tokens of line[start..], numbers or not.
int countTokens(const std::string& line, std::size_t start);
// Message for an observation of deme `deme` whose line holds the cells of `found` gene copies
// where the model samples `wanted`; returns 0.
int reportSampleSize(const std::string& fileName, int obs, int deme, int found, int wanted);
// Message for a row holding more cells than the model's sample sizes give (a spectrum made for
// another sample); returns 0.
int reportExtraCells(const std::string& fileName, int obs, int row, int found, int wanted);
// Reads the number of observations, the first token of the file's first line. Returns it, or 0
// with a message naming the file when it is not an integer of at least 1.
int readObservationCount(std::istream& is, const std::string& fileName);
// Message for a short or unparsable row; returns 0.
int reportShortRow(const std::string& fileName, int obs, int row, int found, int wanted);
// Message for a row of line[start..] whose numbers stopped after `found` of `wanted`: the token
// that is not a finite number ("nan", "inf", "1e999", text) when there is one, else a short row.
// Returns 0.
int reportRow(const std::string& fileName, int obs, int row, const std::string& line, std::size_t start, int found,
              int wanted);
// Message for a cell (from 1) that is not a finite number; row 0 for a multidimensional
// observation. Returns 0.
int reportBadCell(const std::string& fileName, int obs, int row, int cell, const std::string& token);
// 1 when none of the n counts is negative; otherwise 0 with a message naming the file, the
// observation, the row (0 for a multidimensional observation) and the count.
int checkCounts(const double* counts, int n, const std::string& fileName, int obs, int row);
// 1 when the cells of an observation add up to more than 0; otherwise 0 with a message naming the
// file and the observation: a spectrum that holds no site cannot be scored.
int checkHoldsSites(double cellTotal, const std::string& fileName, int obs);

}  // namespace sfs_text
