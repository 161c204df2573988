// The cycles of one-dimensional Brent searches, one simple parameter at a time.

#include <cerrno>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

#include "foundation/messageText.h"
#include "maximisation/TBrentMinimization.h"
#include "maximisation/brentSearch.h"
#include "run/TSimSettings.h"

namespace {

// The search interval of parameter p in the units it is searched in, and its start.
struct SearchInterval {
  double lower = 0;
  double upper = 0;
  double start = 0;
};

// The interval narrowed by the rules in force, on the log10 scale for a log-uniform parameter.
// The parameter's own bounds (searchMin, searchMax) are not changed by the rules: a rule bound
// follows the other parameters' current values and must not outlive them.
SearchInterval intervalOf(const TParameter& p, bool logScale) {
  SearchInterval s{p.hasRuleMin ? p.ruleMin : p.searchMin, p.hasRuleMax ? p.ruleMax : p.searchMax, p.value};
  if (logScale) {
    s.lower = std::log10(s.lower);
    s.upper = std::log10(s.upper);
    s.start = std::log10(s.start);
  }
  return s;
}

// After a search: an unbounded parameter whose value lies above kWideningThreshold of its prior
// maximum, or beyond it, may be searched up to the value plus a third of its prior width in the
// next cycle; otherwise its upper bound is the prior maximum again.
void widenUpperBound(TParameter& p) {
  const double v = p.value;
  const bool nearMax = (v < p.max && v / p.max > TBrentMinimization::kWideningThreshold) || v > p.max;
  p.searchMax = !p.bounded && nearMax ? v + p.searchWidth / TBrentMinimization::kWideningDivisor : p.max;
}

// "\t" and the value in fixed notation with `decimals` decimals.
void writeFixed(std::ostream& os, double value, int decimals) {
  os << "\t" << std::fixed << std::setprecision(decimals) << value;
}

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double TBrentMinimization::valueAtSearchPoint(const TParameter& p, double u, bool logScale) {
  if (!logScale) return u;
  const double v = std::pow(10.0, u);
  if (!p.isInt) return v;
  // 10^log10(n) may land a few ulps below n, which the truncation to an integer would make n - 1.
  const double n = std::round(v);
  return std::fabs(v - n) <= kIntegerSnapUlps * std::numeric_limits<double>::epsilon() * n ? n : v;
}

int TBrentMinimization::runCycles(int maxLoops, double lhood0, std::ostream& console, bool verbose) {
  return runCycles(
      maxLoops, lhood0, [this](int i, double x) { return computeLhoodForParameterNew(i, x); }, console, verbose);
}

int TBrentMinimization::runCycles(int maxLoops, double lhood0, TParameterObjective evaluate, std::ostream& console,
                                  bool verbose) {
  TSampleParameters& m = *model;
  const int numSimple = m.numSimple;
  for (int k = 0; k < numSimple; ++k) {
    TParameter& p = m.parameters[k];
    p.searchMin = p.min;
    p.searchMax = p.max;
    p.searchWidth = p.max - p.min;  // in the parameter's own units, also for a log-uniform prior
  }
  // One snapshot per parameter: the model after that parameter's search in the previous cycle
  // (the starting model in the first cycle).
  std::vector<TSampleParameters> snapshots(static_cast<std::size_t>(numSimple), m);
  bestParameters = m;
  bestLhood = kInitialBestLhood;
  stopped = false;
  // The best of every evaluation scored, the start's included: the estimate of a search stopped
  // by a signal.
  TSampleParameters bestMet = m;
  double bestMetLhood = isScored(lhood0) ? lhood0 : kInitialBestLhood;
  cyclesRun = 0;
  lastMeanDelta = kNotMeasured;
  lastRelDiff = kNotMeasured;
  // Changes of the likelihood are measured between scored likelihoods, from the start's on.
  bool hasPrevious = isScored(lhood0);
  double previous = lhood0;
  double delta = kLargestFloat;  // the last change measured
  double relDiff = 1.0;
  double current = lhood0;  // likelihood of the model's values as they stand

  for (int c = 0; c < maxLoops;) {
    if (maxNumSimsPerLhood < numSimsPerLhood) numSimsPerLhood = maxNumSimsPerLhood;
    if (verbose) {
      if (c == 0) {
        console << "\nCurrent parameters:\n";
        m.writeParameters(console, false);
        console << "\n";
      }
      console << "\n" << numSimsPerLhood << " simulations per lhood estimation\n\n";
    }
    double sumOfDeltas = 0.0;
    int numDeltas = 0;
    for (int i = 0; i < numSimple; ++i) {
      TParameter& p = m.parameters[i];
      m.defineSearchRangesBoundariesAccordingToRules();
      isLogScale = p.distrType == 1;
      const SearchInterval s = intervalOf(p, isLogScale);
      currentParam = i;
      double lhood = current;
      bool found = true;  // false when the search could score no point
      if (s.lower == s.upper) {
        // Rules leave one value: the parameter keeps it.
      } else if (!(s.lower < s.upper)) {
        std::cerr << "WARNING: the search interval of parameter " << p.name << " is empty (from " << s.lower
                  << " to " << s.upper << (isLogScale ? " on the log10 scale" : "")
                  << "): it keeps its value in this cycle" << std::endl;
      } else {
        const bool logScale = isLogScale;
        const double startValue = p.value;
        // The start is evaluated at the parameter's own value, not at a round trip through log10.
        auto valueAt = [&](double u) { return u == s.start ? startValue : valueAtSearchPoint(p, u, logScale); };
        // -w is a relative precision of the value: on the log10 scale an absolute one of tol / ln 10.
        const double tol = switches->brentTOL;
        auto objective = [&](double u) {
          const double l = evaluate(i, valueAt(u));
          if (isScored(l) && l > bestMetLhood) {
            bestMetLhood = l;
            bestMet = m;
          }
          return -l;
        };
        TBrentResult r;
        try {
          r = brentSearch(objective, s.lower, s.upper, s.start, logScale ? 0.0 : tol,
                          logScale ? tol / std::log(10.0) : 0.0);
        } catch (const TEvaluationStopped&) {
          // The model takes back the value it had before this search.
          currentParam = i;
          (void)updateParValueAndParFileNew(p, startValue);
          stopped = true;
        }
        if (stopped) break;
        if (r.iterationLimitReached) {
          std::cerr << "WARNING: Too many iterations in brent: the search of parameter " << p.name
                    << " ends at its best point after " << r.iterations << " iterations" << std::endl;
        }
        currentParam = i;
        found = isScored(-r.fx) && updateParValueAndParFileNew(p, valueAt(r.x));
        if (found) {
          lhood = -r.fx;
        } else {
          // The model stays as it was, with its likelihood.
          (void)updateParValueAndParFileNew(p, startValue);
        }
      }
      current = lhood;
      widenUpperBound(p);
      const bool scored = isScored(lhood);
      if (verbose) {
        console << "Brent minimization result: " << p.name << " = " << p.value;
        if (!found) {
          console << " (no point could be scored)\n";
        } else if (scored) {
          console << " (lhood = " << lhood << ")\n";
        } else {
          console << "\n";
        }
      }
      if (scored && lhood > bestLhood) {
        bestParameters = m;
        bestLhood = lhood;
      }
      if (scored) {
        if (hasPrevious) {
          delta = std::fabs(previous - lhood);
          sumOfDeltas += delta;
          ++numDeltas;
        }
        previous = lhood;
        hasPrevious = true;
      }

      if (lhoodStream && scored) {
        std::ofstream& table = *lhoodStream;
        m.writeParameters(table, false);
        writeFixed(table, lhood, 5);
        writeFixed(table, maxObsLhood, 5);
        table << "\n";
        errno = 0;  // what the stream holds is written out here: the reason is this call's
        table.flush();
        if (!table) {
          std::cerr << "Unable to write the table of the Brent searches (\".brent_lhoods\")" << reasonText(errno)
                    << std::endl;
          return 0;
        }
      }
      relDiff = m.relativeDifference(snapshots[static_cast<std::size_t>(i)]);
      snapshots[static_cast<std::size_t>(i)] = m;
      if (verbose) {
        console << "\nCurrent parameters:\n";
        m.writeParameters(console, false);
        console << std::fixed << std::setprecision(10);
        if (scored) {
          console << "\t(lhood=" << lhood;
          if (delta != kLargestFloat && c > 0) {
            console << " (deltaLhood = " << delta << "; Params Rel Diff = " << relDiff << ")";
          }
          console << ")";
        }
        console << "\n\n";
      }
    }
    if (stopped) break;  // the cycle is not complete
    ++c;
    const double meanDelta = numDeltas > 0 ? sumOfDeltas / numDeltas : kNotMeasured;
    console << "\nIter " << c << "\tCurr best params:\t";
    bestParameters.writeParameters(console, false);
    console << std::fixed << std::setprecision(10);
    if (bestLhood != kInitialBestLhood) console << "\tlhood=" << bestLhood;
    if (numDeltas > 0 && c != 1) {
      console << " (delta Lhood= " << meanDelta << " Param Rel Diff= " << relDiff << ")";
    }
    console << "\n";
    console.flush();
    cyclesRun = c;
    lastMeanDelta = meanDelta;
    lastRelDiff = numSimple > 0 ? relDiff : kNotMeasured;
    numSimsPerLhood += kSimsIncrement;
    if (bestLhood == kInitialBestLhood) {
      std::cerr << "No likelihood could be scored in cycle " << c
                << " of the search (every model was refused, no genealogy was completed or the likelihood was "
                   "not a finite number): the run has no estimate. Exiting program."
                << std::endl;
      return 0;
    }
  }
  // The likelihood of the values the model ends with (lhood0 when nothing was searched).
  lastLhood = current;
  if (stopped) {
    if (bestMetLhood > bestLhood) {
      bestParameters = bestMet;
      bestLhood = bestMetLhood;
    }
    console << "\nSearch stopped by a signal after " << cyclesRun << (cyclesRun == 1 ? " cycle" : " cycles")
            << ": the best point met is the estimate\n";
    console.flush();
    return 1;
  }
  console << "\nSearch ended after " << cyclesRun << (cyclesRun == 1 ? " cycle" : " cycles");
  if (std::isnan(lastMeanDelta)) {
    console << ": no change of the likelihood measured\n";
  } else {
    console << std::fixed << std::setprecision(10) << " (last cycle: delta Lhood= " << lastMeanDelta
            << " Param Rel Diff= " << lastRelDiff << ")\n";
  }
  console.flush();
  return 1;
}
