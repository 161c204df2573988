#pragma once

// Linkage blocks: a chromosome structure is a run of blocks laid end to end, each with its own
// number of markers, rates and data type.

// Marker type of a block and of the sites laid on it. The codes are stored in files and arrays.
enum DataType { MICROSAT = 0, RFLP = 1, DNA = 2, SNP = 3, STANDARD = 4, FREQ = 5 };

// One linkage block. A plain record: copied as a whole.
struct TBlock {
  double recRate = 0.0;         // between adjacent markers of the block, per generation
  double prevRecRate = 0.0;     // recRate of the block before (0 for the first): across the junction
  double mutRate = 0.0;         // per marker per generation
  double geomParam = 0.0;       // microsatellite mutation model
  double transitionRate = 0.333;  // proportion of transitions among DNA substitutions
  int rangeConstraint = 0;      // microsatellite range constraint, 0 = none
  int dataType = STANDARD;      // a DataType code
  double minFreq = 0.0;         // minimum frequency of an SNP
  long numMarkers = 0;
  long firstPos = 0;            // position of the first marker on the chromosome, from 0
  long lastPos = 0;             // firstPos + numMarkers - 1

  bool operator==(const TBlock&) const = default;
};
