#pragma once

// What the per-chromosome loop of a simulated data set reads from the run: the chromosome
// structures, the demography every tree starts from, and the switches of the data set. The run
// builds it from its settings; the engine never sees the settings themselves. Read-only and
// shared by every batch of the data set.

#include "foundation/MY_TArrayAsVector.h"

struct TDataSetLayout;

struct TChromSimulation {
  const TDataSetLayout* layout = nullptr;                 // not owned: structure of every chromosome
  const MY_TArrayAsVector<long>* demeSizes = nullptr;     // not owned: sizes every tree starts from
  const MY_TArrayAsVector<double>* growthRates = nullptr; // not owned: growth rates likewise
  // Chromosome c draws from its own generator, seeded with
  // deriveStreamSeed(dataSetSeed, RandomStream::Chromosome, c): what it draws depends neither on
  // the batch that simulates it nor on the thread.
  long dataSetSeed = 0;
  bool outputTree = false;  // keep the walk of every tree for the tree files (bufferTreeWalk)
  // Trees tried per chromosome under SNP ascertainment before the chromosome fails.
  long maxAscertainmentTrees = 100000;
};
