// The expected genealogy length of a model read from a parameter file (run/genealogyLength.h).

#include "run/genealogyLength.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "run/TSimSettings.h"

namespace {

// The demes whose size, sample and growth rate were read (all of them once their sections are).
int demesRead(const TSimSettings& s) {
  return std::min({s.numDemes, s.demeSizes.count, s.sampleSizes.count, s.sampleAges.count, s.growthRates.count});
}

// One piece of a deme's size history: from `start` on, size x exp(growth x (t - start)), a
// positive rate making the deme larger further in the past, a negative one smaller.
struct SizePiece {
  double start, size, growth;
  double at(double t) const { return size > 0.0 ? size * std::exp(growth * (t - start)) : 0.0; }
};

// The size history of deme d: its size and growth rate, then a new piece at each event whose
// sink it is (the event rescales it and may give it a new growth rate).
std::vector<SizePiece> sizeHistory(const TSimSettings& s, int d) {
  std::vector<SizePiece> pieces{{0.0, static_cast<double>(s.demeSizes[d]), s.growthRates[d]}};
  for (int e = 0; e < s.events.count; ++e) {
    const THistoricalEvent& event = s.events[e];
    if (event.sampleActivation || event.sink != d) continue;
    const SizePiece last = pieces.back();
    const double t = static_cast<double>(event.time);
    pieces.push_back({t, last.at(t) * event.newSize, event.keepGrowth ? last.growth : event.newGrowthRate});
  }
  return pieces;
}

// A span of time from `start` to the next span's start (the last has no end), with the
// migration matrix in force over it: matrix 0 first, then the one the last event that sets a
// matrix names, none (-1) once an event switches migration off. A span begins at every time an
// event other than a sample activation happens, as deme sizes may change there too. `since`:
// when that matrix came into force.
struct Epoch {
  double start;
  int matrix;
  double since;
};

std::vector<Epoch> epochsOf(const TSimSettings& s) {
  std::vector<Epoch> epochs{{0.0, 0, 0.0}};
  for (int e = 0; e < s.events.count; ++e) {
    const THistoricalEvent& event = s.events[e];
    if (event.sampleActivation) continue;
    const double t = static_cast<double>(event.time);
    if (epochs.back().start != t) epochs.push_back({t, epochs.back().matrix, epochs.back().since});
    Epoch& epoch = epochs.back();
    if (epoch.matrix < 0) continue;  // migration stays off
    const int matrix = event.nomig ? -1 : event.keepMatrix ? epoch.matrix : event.newMigMatrix;
    if (matrix != epoch.matrix) {
      epoch.matrix = matrix;
      epoch.since = t;
    }
  }
  return epochs;
}

double epochEnd(const std::vector<Epoch>& epochs, std::size_t k) {
  return k + 1 < epochs.size() ? epochs[k + 1].start : HUGE_VAL;
}

// The rate, per generation, at which lineages of deme i move to deme j under the given matrix
// (0 for no matrix).
double rateTo(const TSimSettings& s, int matrix, int i, int j) {
  if (matrix < 0 || matrix >= s.migrationMatrices.count) return 0.0;
  const TMigrationMatrix& m = s.migrationMatrices[matrix];
  if (!m.rows || i >= m.size || j >= m.size) return 0.0;
  return std::max(m.rows[i][j], 0.0) / TDemeCollection::CTTimeUnit;
}

// The demes the sample's lineages can reach: those with a sample, and those a reached deme sends
// lineages to, backwards in time, by a migration rate of a matrix in force at some time or by
// an event.
std::vector<char> demesReached(const TSimSettings& s, const std::vector<Epoch>& epochs) {
  const int demes = demesRead(s);
  std::vector<char> reached(static_cast<size_t>(demes), 0);
  for (int d = 0; d < demes; ++d) reached[static_cast<size_t>(d)] = s.sampleSizes[d] > 0;
  std::vector<int> matrices;
  for (const Epoch& epoch : epochs) {
    if (epoch.matrix >= 0 && std::find(matrices.begin(), matrices.end(), epoch.matrix) == matrices.end()) {
      matrices.push_back(epoch.matrix);
    }
  }
  for (bool grown = true; grown;) {
    grown = false;
    auto reach = [&](int from, int to) {
      if (from < 0 || to < 0 || from >= demes || to >= demes) return;
      if (reached[static_cast<size_t>(from)] && !reached[static_cast<size_t>(to)]) {
        reached[static_cast<size_t>(to)] = 1;
        grown = true;
      }
    };
    for (int m : matrices) {
      for (int i = 0; i < demes; ++i) {
        for (int j = 0; j < demes; ++j) {
          if (i != j && rateTo(s, m, i, j) > 0.0) reach(i, j);
        }
      }
    }
    for (int e = 0; e < s.events.count; ++e) {
      const THistoricalEvent& event = s.events[e];
      if (!event.sampleActivation && event.migrants > 0.0) reach(event.source, event.sink);
    }
  }
  return reached;
}

// Expected length, in generations, of the genealogy of the whole sample in deme d, as if every
// sampled gene copy lived there: each copy enters at its sample age, and the k lineages present
// coalesce at the pair rate 1 / N per generation, N the deme's size then, as the events resize
// it and growth changes it. Each coalescence comes when the hazard accumulated since the
// previous one reaches 1, its expected value: for a constant size this gives the expected
// length exactly, 2 N (1 + 1/2 + ... + 1/(n - 1)) for n present-day copies. A sample older than
// the others adds at least the time until it enters. `largest` receives the largest size the
// deme has while lineages wait to coalesce. Infinite when the last lineages are not expected to
// coalesce (growth outpaces coalescence).
double expectedLengthInDeme(const TSimSettings& s, int d, double& largest) {
  const std::vector<SizePiece> pieces = sizeHistory(s, d);
  // The samples, youngest first.
  struct Entry {
    double age;
    int copies;
  };
  std::vector<Entry> entries;
  for (int k = 0; k < s.sampleSizes.count && k < s.sampleAges.count; ++k) {
    if (s.sampleSizes[k] > 0) entries.push_back({std::max(s.sampleAges[k], 0.0), s.sampleSizes[k]});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.age < b.age; });
  largest = 0.0;
  double length = 0.0;
  double t = entries.empty() ? 0.0 : entries[0].age;
  double need = 1.0;  // hazard still to accumulate before the next coalescence
  long lineages = 0;
  std::size_t next = 0;  // next sample to enter
  std::size_t piece = 0;
  for (;;) {
    while (next < entries.size() && entries[next].age <= t) lineages += entries[next++].copies;
    while (piece + 1 < pieces.size() && pieces[piece + 1].start <= t) ++piece;
    const double entry = next < entries.size() ? entries[next].age : HUGE_VAL;
    if (lineages < 2) {
      if (next == entries.size()) return length;
      length += static_cast<double>(lineages) * (entry - t);
      t = entry;
      continue;
    }
    const SizePiece& p = pieces[piece];
    const double end = std::min(entry, piece + 1 < pieces.size() ? pieces[piece + 1].start : HUGE_VAL);
    const double size = p.at(t);
    largest = std::max(largest, size);
    const double pairs = 0.5 * static_cast<double>(lineages) * static_cast<double>(lineages - 1);
    // Hazard from t to `end`: the integral of pairs / size, pairs / (size g) (1 - exp(-g (end - t)))
    // under growth g; up to infinity, finite only for a deme larger in the past.
    double hazard;
    if (!(size > 0.0)) {
      hazard = HUGE_VAL;
    } else if (p.growth != 0.0) {
      if (end == HUGE_VAL) {
        hazard = p.growth > 0.0 ? pairs / (size * p.growth) : HUGE_VAL;
      } else {
        hazard = -std::expm1(-p.growth * (end - t)) * pairs / (size * p.growth);
      }
    } else {
      hazard = end == HUGE_VAL ? HUGE_VAL : pairs * (end - t) / size;
    }
    if (hazard >= need) {
      double wait = 0.0;
      if (size > 0.0) {
        wait = p.growth != 0.0 ? -std::log1p(-need * size * p.growth / pairs) / p.growth : need * size / pairs;
      }
      length += static_cast<double>(lineages) * wait;
      t += wait;
      --lineages;
      need = 1.0;
      continue;
    }
    if (end == HUGE_VAL) return HUGE_VAL;
    length += static_cast<double>(lineages) * (end - t);
    need -= hazard;
    t = end;
  }
}

// When two demes become joined: from that time on lineages of the one are taken to meet
// lineages of the other.
struct Join {
  double time;
  int a, b;
  bool byEvent;    // what most of the expected time before it waits for: an event, or migrants
  bool fullMerge;  // by an event: one that moves every lineage of its source
  double at;       // by an event: its time
  double rate;     // by migrants: the rate both ways together, per generation
  double from;     // by migrants: when the matrix that gives that rate came into force
};

// The smallest size of each deme over each span (deme d, span k at d x spans + k): at the span's
// start, or at its end for a deme smaller in the past (0 for the last span).
std::vector<double> smallestSizes(const TSimSettings& s, int demes, const std::vector<Epoch>& epochs) {
  const std::size_t spans = epochs.size();
  std::vector<double> smallest(static_cast<size_t>(demes) * spans);
  for (int d = 0; d < demes; ++d) {
    const std::vector<SizePiece> pieces = sizeHistory(s, d);
    std::size_t piece = 0;
    for (std::size_t k = 0; k < spans; ++k) {
      const double start = epochs[k].start;
      const double end = epochEnd(epochs, k);
      while (piece + 1 < pieces.size() && pieces[piece + 1].start <= start) ++piece;
      const SizePiece& p = pieces[piece];
      smallest[static_cast<size_t>(d) * spans + k] = p.growth < 0.0 ? (end == HUGE_VAL ? 0.0 : p.at(end)) : p.at(start);
    }
  }
  return smallest;
}

// The joins of the demes, earliest first. A pair of demes i, j is joined at the time a lineage of
// each can be expected to have met, the integral of the probability S(t) that they have not:
// - exchanging migrants, a lineage moves across at r = m_ij + m_ji a generation, and once
//   together they coalesce at 1 / N (N the smaller size) or part again at about r: they spend
//   about 1 / r + N generations apart (exact for two demes of N exchanging m each way), so S falls
//   at r / (1 + N r), at the rates of the matrix in force in each span and its smallest sizes;
// - an event moving a proportion p of the lineages of one to the other leaves them apart with
//   probability (1 - p)^n at most, n the whole sample (every lineage might be in the source):
//   0 for an event that moves them all.
// Lineages that never meet (S stays above 0 once nothing joins the pair any more) are left to
// the simulation, which reports a genealogy that does not end: the integral stops at the last
// time S falls. Demes that nothing joins are not joined.
std::vector<Join> joinsOverTime(const TSimSettings& s, int demes, const std::vector<Epoch>& epochs) {
  int copies = 0;
  for (int d = 0; d < demes; ++d) copies += std::max(s.sampleSizes[d], 0);
  // The events between each pair, each as the probability that it leaves the pair apart.
  struct Move {
    double time, apart;
  };
  std::vector<std::vector<Move>> moves(static_cast<size_t>(demes) * static_cast<size_t>(demes));
  for (int e = 0; e < s.events.count; ++e) {
    const THistoricalEvent& event = s.events[e];
    if (event.sampleActivation || !(event.migrants > 0.0) || event.source == event.sink) continue;
    if (event.source < 0 || event.sink < 0 || event.source >= demes || event.sink >= demes) continue;
    const int i = std::min(event.source, event.sink);
    const int j = std::max(event.source, event.sink);
    const double apart = event.migrants >= 1.0 ? 0.0 : std::pow(1.0 - event.migrants, copies);
    moves[static_cast<size_t>(i) * static_cast<size_t>(demes) + static_cast<size_t>(j)].push_back(
        {static_cast<double>(event.time), apart});
  }
  const std::size_t spans = epochs.size();
  const std::vector<double> smallest = smallestSizes(s, demes, epochs);
  std::vector<Join> joins;
  for (int i = 0; i < demes; ++i) {
    for (int j = i + 1; j < demes; ++j) {
      const std::vector<Move>& pairMoves = moves[static_cast<size_t>(i) * static_cast<size_t>(demes) +
                                                 static_cast<size_t>(j)];
      Join join{0.0, i, j, false, false, 0.0, 0.0, 0.0};
      double apart = 1.0;    // S at the current time
      double counted = 0.0;  // the integral of S up to the last time S fell
      double pending = 0.0;  // the integral of S since then
      // The cause of the meetings that weigh most in the expected time, each weighed by the
      // probability it removes from S times the time it happens.
      double most = -1.0;
      bool joined = false;
      std::size_t move = 0;
      for (std::size_t k = 0; k < spans && apart > 0.0; ++k) {
        const double start = epochs[k].start;
        const double end = epochEnd(epochs, k);
        // Events happen at the start of a span (every event time starts one).
        while (move < pairMoves.size() && pairMoves[move].time <= start) {
          const Move& m = pairMoves[move++];
          if (m.apart >= 1.0) continue;
          const double weight = apart * (1.0 - m.apart) * start;
          if (weight > most) {
            most = weight;
            join.byEvent = true;
            join.fullMerge = m.apart == 0.0;
            join.at = m.time;
          }
          counted += pending;
          pending = 0.0;
          apart *= m.apart;
          joined = true;
        }
        if (!(apart > 0.0)) break;
        const double r = rateTo(s, epochs[k].matrix, i, j) + rateTo(s, epochs[k].matrix, j, i);
        const double n = std::min(smallest[static_cast<size_t>(i) * spans + k], smallest[static_cast<size_t>(j) * spans + k]);
        const double h = r > 0.0 ? r / (1.0 + n * r) : 0.0;
        if (!(h > 0.0)) {
          if (end == HUGE_VAL) break;  // nothing joins the pair any more
          pending += apart * (end - start);
          continue;
        }
        // S falls at h over the span: its integral is S (1 - exp(-h x)) / h, x = end - start, and
        // the meetings in it weigh S (start (1 - exp(-h x)) + (1 - (1 + h x) exp(-h x)) / h).
        double part, weight;
        if (end == HUGE_VAL) {
          part = apart / h;
          weight = apart * (start + 1.0 / h);
        } else {
          const double x = h * (end - start);
          const double met = -std::expm1(-x);
          part = apart * met / h;
          weight = apart * (start * met + (met - x * std::exp(-x)) / h);
        }
        if (weight > most) {
          most = weight;
          join.byEvent = false;
          join.rate = r;
          join.from = epochs[k].since;
        }
        counted += pending + part;
        pending = 0.0;
        apart = end == HUGE_VAL ? 0.0 : apart * std::exp(-h * (end - start));
        joined = true;
      }
      if (!joined) continue;
      join.time = counted;
      joins.push_back(join);
    }
  }
  std::stable_sort(joins.begin(), joins.end(), [](const Join& x, const Join& y) { return x.time < y.time; });
  return joins;
}

// Generations, summed over lineages, that the sample's lineages spend in sampled demes kept
// apart, beyond what the genealogy in one deme counts. Demes are grouped as they become joined
// (joinsOverTime); a group holding a sample has at least one lineage from its oldest sample's
// entry until it joins another such group, so while g >= 2 such groups are apart, g lineages
// wait, less the one that the genealogy in one deme already counts while it waits for an older
// sample. What the last join mostly waits for goes to `g`. Infinite when sampled groups stay
// apart: no rate nor event joins them.
double structureWait(const TSimSettings& s, GenealogyLength& g) {
  const int demes = demesRead(s);
  const std::vector<Epoch> epochs = epochsOf(s);
  // The groups: each deme points to another of its group, the group's first deme to itself,
  // which holds the group's oldest sample entry (none: HUGE_VAL) and whether it has entered.
  std::vector<int> up(static_cast<size_t>(demes));
  std::vector<double> start(static_cast<size_t>(demes), HUGE_VAL);
  std::vector<char> entered(static_cast<size_t>(demes), 0);
  struct Entry {
    double age;
    int deme;
  };
  std::vector<Entry> entries;
  for (int d = 0; d < demes; ++d) {
    up[static_cast<size_t>(d)] = d;
    if (s.sampleSizes[d] > 0) {
      start[static_cast<size_t>(d)] = std::max(s.sampleAges[d], 0.0);
      entries.push_back({start[static_cast<size_t>(d)], d});
    }
  }
  int sampledGroups = static_cast<int>(entries.size());
  if (sampledGroups < 2) return 0.0;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.age < b.age; });
  const double firstEntry = entries.front().age;
  const double lastEntry = entries.back().age;
  auto first = [&](int d) {
    while (up[static_cast<size_t>(d)] != d) d = up[static_cast<size_t>(d)];
    return static_cast<size_t>(d);
  };
  const std::vector<Join> joins = joinsOverTime(s, demes, epochs);
  double wait = 0.0;
  double t = 0.0;
  int apart = 0;  // groups holding lineages
  const Join* last = nullptr;
  std::size_t nextEntry = 0;
  std::size_t nextJoin = 0;
  while (sampledGroups > 1) {
    const double entry = nextEntry < entries.size() ? entries[nextEntry].age : HUGE_VAL;
    const double join = nextJoin < joins.size() ? joins[nextJoin].time : HUGE_VAL;
    const double next = std::min(entry, join);
    if (next == HUGE_VAL) return HUGE_VAL;
    if (apart >= 2) {
      const int counted = firstEntry <= t && t < lastEntry ? 1 : 0;
      wait += static_cast<double>(apart - counted) * (next - t);
    }
    t = next;
    if (entry <= join) {
      const size_t group = first(entries[nextEntry++].deme);
      if (!entered[group]) {
        entered[group] = 1;
        ++apart;
      }
      continue;
    }
    const Join& j = joins[nextJoin++];
    const size_t ga = first(j.a);
    const size_t gb = first(j.b);
    if (ga == gb) continue;
    up[gb] = static_cast<int>(ga);
    if (start[ga] != HUGE_VAL && start[gb] != HUGE_VAL) {
      --sampledGroups;
      last = &j;
    }
    if (entered[ga] && entered[gb]) --apart;
    start[ga] = std::min(start[ga], start[gb]);
    entered[ga] = entered[ga] || entered[gb];
  }
  g.joinedByEvent = last->byEvent;
  g.fullMerge = last->fullMerge;
  g.joinTime = last->byEvent ? last->at : last->time;
  g.slowestRate = last->rate;
  g.rateFrom = last->from;
  return wait;
}

// Expected length, in generations, of the genealogy of the whole sample: the longest that one
// deme's size history gives (expectedLengthInDeme), among the demes its lineages can reach, with
// that deme's largest size in `largest`. Structure may lengthen genealogies beyond it.
double expectedTreeLength(const TSimSettings& s, double& largest) {
  const int demes = demesRead(s);
  const std::vector<char> reached = demesReached(s, epochsOf(s));
  double longest = 0.0;
  largest = 0.0;
  for (int d = 0; d < demes; ++d) {
    if (!reached[static_cast<size_t>(d)]) continue;
    double size = 0.0;
    const double length = expectedLengthInDeme(s, d, size);
    if (length > longest || (length == longest && size > largest)) {
      longest = length;
      largest = size;
    }
  }
  return longest;
}

}  // namespace

double GenealogyLength::of(const TSimSettings& s) {
  if (!known) {
    length = expectedTreeLength(s, largest);
    const double wait = structureWait(s, *this);
    if (std::isfinite(wait)) {
      migration = wait;
      length += wait;
    }
  }
  known = true;
  return length;
}
