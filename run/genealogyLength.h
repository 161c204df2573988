#pragma once

// The expected length, in generations, of the genealogy of a model read from a parameter file:
// what the reader weighs a chromosome's recombination rates against, to refuse on reading a model
// whose recombination events could not be held.

class TSimSettings;

// Worked out once for all the block lines of a file when the first recombining block needs it:
// the longest length that one deme's size history gives, among the demes the sample's lineages
// can reach, plus the time its lineages can be expected to wait in sampled demes kept apart:
// until events move them together or migrants of the matrices in force over time meet them, when
// they can meet at all (else the simulation reports a genealogy that does not end).
struct GenealogyLength {
  bool known = false;
  double length = 0.0;
  double largest = 0.0;    // the size of the deme that gives the length in one deme
  double migration = 0.0;  // the part of length spent in sampled demes kept apart
  // What the last two groups of sampled demes to be joined mostly wait for: the event at
  // generation joinTime (one that moves every lineage of its source, or some), or migrants at
  // slowestRate a generation both ways together, the rate of the matrix in force from generation
  // rateFrom.
  bool joinedByEvent = false;
  bool fullMerge = false;
  double joinTime = 0.0;
  double slowestRate = 0.0;
  double rateFrom = 0.0;
  // The length (infinite when the genealogy is not expected to end), worked out at the first call.
  double of(const TSimSettings& s);
};
