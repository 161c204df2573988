#pragma once

// What the writers of a simulated data set need from the run settings: the chromosome structures,
// the generator that draws the letters of DNA positions without a polymorphic site and the sites
// that meet SNP ascertainment. The run builds it from its settings; the engine never sees the
// settings themselves.

#include <vector>

#include "engine/TBlock.h"
#include "engine/TChromStructure.h"
#include "foundation/MY_TArrayAsVector.h"

class GlobalRandom;

struct TDataSetLayout {
  // One structure for every chromosome, or one per chromosome (chromosome c uses structure c).
  // Views: the blocks belong to the run settings and must outlive the layout.
  std::vector<TChromStructure> structures;
  // Not owned: the letters' generator, a stream of the data set's own (seeded from the run's stream
  // and the data set's index, RandomStream::Letters), so that the letters drawn change nothing
  // the simulation draws; null when the layout only describes the chromosomes.
  GlobalRandom* generator = nullptr;
  // Not owned: under SNP ascertainment, the sites that meet it (indices over the data set, from
  // its spectra); null when none were flagged.
  const MY_TArrayAsVector<int>* ascertainedSites = nullptr;

  // Structure of chromosome c: structure c when there is one per chromosome, else structure 0.
  // Null when there is no structure for c.
  const TChromStructure* structureOf(int c) const;
  // Positions (markers) of chromosome c; 0 without a structure.
  long numSites(int c) const;
  // DataType code of the block holding `position` (from 0) of chromosome c; STANDARD beyond the
  // last block or without a structure.
  int getDataType(int c, long position) const;
  // The same, and in runEnd the position after the last one of the same block (a position beyond
  // every block: the next position).
  int getDataType(int c, long position, long& runEnd) const;
  // Data type declared in a project file's header: the type of every block of every structure;
  // STANDARD when a structure mixes types, when the structures differ in type, or when there is
  // no block at all.
  DataType projectFileDataType() const;
};
