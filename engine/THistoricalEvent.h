#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// One change of the demographic model at a fixed time in the past: a proportion of the
// lineages of the source deme moves to the sink, whose size is rescaled and whose growth rate
// and the migration matrix in force may change; or, for an ancient sample, the activation of the
// source deme's sampled lineages. Events are kept sorted by time.
class THistoricalEvent {
public:
  int64_t time = 0;             // generations before the present; the sort key
  double CTtime = 0.0;          // time / TDemeCollection::CTTimeUnit, set by rescaleEventsCT
  int source = 0;               // deme whose lineages move (activation: deme whose sample enters)
  int sink = 0;                 // deme receiving the lineages and the changes
  double migrants = 0.0;        // proportion of the source's lineages that move; >= 1 moves all
  double newSize = 0.0;         // factor applied to the sink's size
  double newGrowthRate = 0.0;   // growth rate of the sink from now on (0 when kept)
  bool keepGrowth = false;
  int newMigMatrix = 0;         // matrix in force from now on (-1 when kept)
  bool keepMatrix = false;
  bool nomig = false;           // migration is switched off from this event on
  bool sampleActivation = false;
  // Set by the reader: name of the first field whose text was not a finite number in range
  // (null when every field converted). checkEvent refuses such an event.
  const char* badField = nullptr;  // not owned: a string literal

  // Activation event of the ancient sample of deme d of age `age` generations: time = the age
  // truncated to whole generations.
  static THistoricalEvent sampleActivationEvent(int d, double age);

  // Why the event cannot be applied to demes 0..numDemes-1 with matrices 0..numMatrices-1 (a
  // field that did not convert, a deme or a matrix that does not exist, a proportion of migrants
  // outside [0, 1], a negative size); empty when it can.
  std::string problem(int numDemes, int numMatrices) const;
  // 1 when problem() is empty; else 0 with a message naming the event (number, from 1, and time).
  [[nodiscard]] int checkEvent(int numDemes, int numMatrices, int number) const;
};

inline int64_t sortKey(const THistoricalEvent& e) { return e.time; }

// Reads one event line: time, source, sink, migrants, new size, new growth rate (or a word
// containing "keep"), new matrix (or a word containing "keep" and/or "nomig"). Text from "//"
// on is a comment; missing fields read as 0; fields after the seventh are ignored.
std::istream& operator>>(std::istream& is, THistoricalEvent& e);
// Text dump of the event.
std::ostream& operator<<(std::ostream& os, const THistoricalEvent& e);
