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

// The demes the sample's lineages can reach: those with a sample, and those a reached deme sends
// lineages to, backwards in time, by a migration rate of any matrix or by an event.
std::vector<char> demesReached(const TSimSettings& s) {
  const int demes = demesRead(s);
  std::vector<char> reached(static_cast<size_t>(demes), 0);
  for (int d = 0; d < demes; ++d) reached[static_cast<size_t>(d)] = s.sampleSizes[d] > 0;
  for (bool grown = true; grown;) {
    grown = false;
    auto reach = [&](int from, int to) {
      if (from < 0 || to < 0 || from >= demes || to >= demes) return;
      if (reached[static_cast<size_t>(from)] && !reached[static_cast<size_t>(to)]) {
        reached[static_cast<size_t>(to)] = 1;
        grown = true;
      }
    };
    for (int m = 0; m < s.migrationMatrices.count; ++m) {
      const TMigrationMatrix& matrix = s.migrationMatrices[m];
      if (!matrix.rows) continue;
      for (int i = 0; i < matrix.size && i < demes; ++i) {
        for (int j = 0; j < matrix.size && j < demes; ++j) {
          if (i != j && matrix.rows[i][j] > 0.0) reach(i, j);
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
// coalesce at the pair rate 1 / N per generation, N the deme's size then. The size changes as the
// events resize the deme and as it grows where growth makes it larger in the past (a positive
// rate; a negative one is taken as 0). Each coalescence comes when the hazard accumulated since
// the previous one reaches 1, its expected value: for a constant size this gives the expected
// length exactly, 2 N (1 + 1/2 + ... + 1/(n - 1)) for n present-day copies. A sample older than
// the others adds at least the time until it enters. `largest` receives the largest size the
// deme has while lineages wait to coalesce. Infinite when the last lineages are not expected to
// coalesce (growth outpaces coalescence).
double expectedLengthInDeme(const TSimSettings& s, int d, double& largest) {
  // The deme's size history: from each start on, size x exp(growth x (t - start)).
  struct Piece {
    double start, size, growth;
  };
  std::vector<Piece> pieces{{0.0, static_cast<double>(s.demeSizes[d]), std::max(s.growthRates[d], 0.0)}};
  for (int e = 0; e < s.events.count; ++e) {
    const THistoricalEvent& event = s.events[e];
    if (event.sampleActivation || event.sink != d) continue;
    const Piece& last = pieces.back();
    const double t = static_cast<double>(event.time);
    const double size = last.size * std::exp(last.growth * (t - last.start)) * event.newSize;
    pieces.push_back({t, size, event.keepGrowth ? last.growth : std::max(event.newGrowthRate, 0.0)});
  }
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
    const Piece& p = pieces[piece];
    const double end = std::min(entry, piece + 1 < pieces.size() ? pieces[piece + 1].start : HUGE_VAL);
    const double size = p.size * std::exp(p.growth * (t - p.start));
    largest = std::max(largest, size);
    const double pairs = 0.5 * static_cast<double>(lineages) * static_cast<double>(lineages - 1);
    // Hazard from t to `end`: the integral of pairs / size.
    double hazard;
    if (!(size > 0.0)) {
      hazard = HUGE_VAL;
    } else if (p.growth > 0.0) {
      const double all = pairs / (size * p.growth);  // up to infinity
      hazard = end == HUGE_VAL ? all : -std::expm1(-p.growth * (end - t)) * all;
    } else {
      hazard = end == HUGE_VAL ? HUGE_VAL : pairs * (end - t) / size;
    }
    if (hazard >= need) {
      double wait = 0.0;
      if (size > 0.0) {
        wait = p.growth > 0.0 ? -std::log1p(-need * size * p.growth / pairs) / p.growth : need * size / pairs;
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

// Generations, summed over lineages, that the sample's lineages wait for migrants between sampled
// demes that only migration joins. Demes an event joins (one moving lineages from one to the
// other) count as one group. The groups holding samples are then joined through the pairs of
// demes i, j that exchange migrants, the fastest first (a maximum spanning tree): a pair's rate
// is m_ij + m_ji, the largest any matrix gives it, and each join of two sampled groups makes two
// lineages wait for the first migrant, 2 / rate generations (1 / m for demes exchanging m each
// way), the rate being the smallest on the path that joins them. Taking every matrix as in force
// from the start keeps this below what the genealogy waits. `slowest` receives the rate of the
// slowest join. Infinite when sampled groups stay apart: no rate nor event joins them.
double migrationWait(const TSimSettings& s, double& slowest) {
  const int demes = demesRead(s);
  // The groups: each deme points to another of its group, the group's first deme to itself.
  std::vector<int> up(static_cast<size_t>(demes));
  std::vector<char> sampled(static_cast<size_t>(demes));
  for (int d = 0; d < demes; ++d) {
    up[static_cast<size_t>(d)] = d;
    sampled[static_cast<size_t>(d)] = s.sampleSizes[d] > 0;
  }
  auto first = [&](int d) {
    while (up[static_cast<size_t>(d)] != d) d = up[static_cast<size_t>(d)];
    return static_cast<size_t>(d);
  };
  int sampledGroups = static_cast<int>(std::count(sampled.begin(), sampled.end(), 1));
  // Joins the groups of a and b; true when both held samples.
  auto join = [&](int a, int b) {
    const size_t ga = first(a);
    const size_t gb = first(b);
    if (ga == gb) return false;
    const bool bothSampled = sampled[ga] && sampled[gb];
    up[gb] = static_cast<int>(ga);
    sampled[ga] = sampled[ga] || sampled[gb];
    if (bothSampled) --sampledGroups;
    return bothSampled;
  };
  for (int e = 0; e < s.events.count; ++e) {
    const THistoricalEvent& event = s.events[e];
    if (event.sampleActivation || !(event.migrants > 0.0)) continue;
    if (event.source >= 0 && event.sink >= 0 && event.source < demes && event.sink < demes) {
      join(event.source, event.sink);
    }
  }
  struct Pair {
    double rate;
    int i, j;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < demes; ++i) {
    for (int j = i + 1; j < demes; ++j) {
      double rate = 0.0;
      for (int m = 0; m < s.migrationMatrices.count; ++m) {
        const TMigrationMatrix& matrix = s.migrationMatrices[m];
        if (matrix.rows && j < matrix.size) {
          rate = std::max(rate, (matrix.rows[i][j] + matrix.rows[j][i]) / TDemeCollection::CTTimeUnit);
        }
      }
      if (rate > 0.0) pairs.push_back({rate, i, j});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.rate > b.rate; });
  double wait = 0.0;
  slowest = HUGE_VAL;
  for (const Pair& pair : pairs) {
    if (sampledGroups <= 1) break;
    if (!join(pair.i, pair.j)) continue;
    wait += 2.0 / pair.rate;
    slowest = pair.rate;
  }
  return sampledGroups > 1 ? HUGE_VAL : wait;
}

// Expected length, in generations, of the genealogy of the whole sample: the longest that one
// deme's size history gives (expectedLengthInDeme), among the demes its lineages can reach, with
// that deme's largest size in `largest`. Structure may lengthen genealogies beyond it.
double expectedTreeLength(const TSimSettings& s, double& largest) {
  const int demes = demesRead(s);
  const std::vector<char> reached = demesReached(s);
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
    const double wait = migrationWait(s, slowestRate);
    if (std::isfinite(wait)) {
      migration = wait;
      length += wait;
    }
  }
  known = true;
  return length;
}
