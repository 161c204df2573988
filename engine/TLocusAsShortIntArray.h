#pragma once

// Allelic states of one deme at one chromosome: one row per sampled gene copy (sample order),
// one column per polymorphic site (site order).
class TLocusAsShortIntArray {
public:
  short** rows = nullptr;  // owned: numRows rows of numCols states; null rows when numCols is 0
  int numRows = 0;
  int numCols = 0;

  TLocusAsShortIntArray() = default;
  // Zeroed states. Negative dimensions count as 0.
  TLocusAsShortIntArray(int rowCount, int colCount);
  TLocusAsShortIntArray(const TLocusAsShortIntArray& other);
  // Deep copy; self-assignment leaves the locus as it is.
  TLocusAsShortIntArray& operator=(const TLocusAsShortIntArray& other);
  ~TLocusAsShortIntArray() { deleteLocus(); }

  // Frees every row and the row array; 0 rows and 0 columns.
  void deleteLocus();

private:
  void allocate(int rowCount, int colCount);
};
