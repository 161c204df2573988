#pragma once

// The state of one maximum-likelihood estimation: cycles of one-dimensional Brent searches over
// the simple parameters of the run's model, each likelihood estimated by simulating expected
// spectra with the values in the template.

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/TSimSwitches.h"
#include "estimation/TParamValues.h"
#include "estimation/TSampleParameters.h"
#include "maximisation/TCallableRef.h"
#include "run/TSFSBatches.h"

class TObsAFS;
class TSimSettings;

// The likelihood with simple parameter i of the model at value: a non-owning reference to a
// callable double(int i, double value).
using TParameterObjective = TCallableRef<double(int, double)>;

// Likelihoods along one parameter (computeLogCurve).
struct SParamLhoodArrays {
  std::vector<double> points;  // parameter values
  std::vector<double> lhoods;  // the likelihood at each point
  double minLhood = 0;
  double maxLhood = 0;
  double pointOfMax = 0;       // the first point with the largest likelihood
};

// Thrown by an evaluation that cannot go on at all (no memory for the batches, the template cannot
// be read); its message is already on the error stream. Caught by performBrenMinimization.
struct TEvaluationAborted {};
// Thrown by an evaluation when a signal asked the run to stop: at its start, or from its
// simulations, which give up their genealogies. Caught by runCycles (the search ends with the best
// point met) or, for the first evaluation, by performBrenMinimization.
struct TEvaluationStopped {};

class TBrentMinimization {
public:
  // ---- Constants ----
  static constexpr double kLargestFloat = 3.4028234663852886e+38;  // marker of "no value yet"
  static constexpr double kInitialBestLhood = -kLargestFloat;
  static constexpr double kWideningThreshold = 0.8;  // a value above this fraction of max widens
  static constexpr double kWideningDivisor = 3.0;    // the upper bound moves by width / this
  static constexpr int kSimsIncrement = 5000;        // simulations added per cycle
  // Likelihood of a point that cannot be scored: the model is refused, no genealogy completes, or
  // the likelihood is not finite. The worst finite value keeps every comparison of the search
  // meaningful; it is never written or printed.
  static constexpr double kWorstLhood = -1e300;
  // An integer value reached through the log10 scale lies within this many ulps of the integer.
  static constexpr double kIntegerSnapUlps = 64;

  // ---- Fields ----
  int currentParam = -1;                  // parameter being searched; -1 before the first
  TSampleParameters bestParameters;       // copy of the model at the best likelihood met
  TSampleParameters* model = nullptr;     // not owned: the settings' sampleParameters, varied in place
  TSimSettings* settings = nullptr;       // not owned: template, parameter text, demes and spectra
  const TSimSwitches* switches = nullptr;  // not owned: the run's switches
  std::unique_ptr<TParamValues> values;   // owned: the value texts, one per parameter of the model
  int numSimsPerLhood = 0;                // simulations per likelihood evaluation
  int maxNumSimsPerLhood = 0;             // cap on numSimsPerLhood
  int numEvaluations = 0;                 // evaluations of this estimation, from 0
  std::ofstream* lhoodStream = nullptr;   // not owned: the ".brent_lhoods" table
  TObsAFS* obsSFS = nullptr;              // not owned: the observed spectra
  bool writeEvaluations = true;           // write each scored evaluation's values and likelihood to lhoodStream
  bool isLogScale = false;                // the parameter being searched is searched on the log10 scale

  double maxObsLhood = 0;                 // the observed spectrum's own likelihood, for the table rows
  double bestLhood = kInitialBestLhood;   // the best likelihood met (after runCycles)
  double lastLhood = 0;                   // likelihood of the values the model ends with (after runCycles)
  int numUnscored = 0;                    // evaluations that took kWorstLhood
  bool layoutMismatchSaid = false;        // a model the observed spectrum does not fit was reported
  // How the cycles ended (after runCycles): cycles run, the mean change of the likelihood over the
  // searches of the last cycle and the relative change of the parameters after its last search
  // (both NaN when no change could be measured).
  int cyclesRun = 0;
  double lastMeanDelta = 0;
  double lastRelDiff = 0;
  // A signal stopped the search (after runCycles): cyclesRun counts the complete cycles, the best
  // point is the best of every evaluation scored so far, the model keeps the values its last
  // complete search left.
  bool stopped = false;
  TSFSBatches batches;                    // per-batch state of the driver, kept for the estimation
  // Evaluations of the whole process, counted outside the parallel regions; benchmarks report it.
  inline static long evaluationsInProcess = 0;

  TBrentMinimization();
  TBrentMinimization(const TBrentMinimization&) = delete;
  TBrentMinimization& operator=(const TBrentMinimization&) = delete;

  // ---- Set-up and evaluations (maximisation/TBrentMinimization.cpp) ----

  // Fills numSimsPerLhood, maxNumSimsPerLhood, lhoodStream, obsSFS, settings and switches (the run's
  // switches sw, which must outlive the estimation), the model (the settings' sampleParameters) and
  // the value texts of its parameters; numEvaluations = 0. `run` is not used: every run counts its
  // evaluations from 0.
  void setupBrenMinimizationSettings(const TSimSwitches& sw, int numSims, int maxNumSims, int run,
                                     std::ofstream* stream, TObsAFS*& obs, TSimSettings* s);
  // The likelihood with parameter i at x: the value and its text, the complex parameters, the
  // parameter text from the template, re-read; the demes set up again; then simulation. A model
  // that is refused scores kWorstLhood (the refusal is on the error stream). Throws
  // TEvaluationAborted, and TEvaluationStopped when a signal asked the run to stop.
  double computeLhoodForParameterNew(int i, double x);
  // Simulates numSimsPerLhood genealogies of the settings' model into its expected spectra (reset
  // first) and returns the likelihood of the observed spectrum: the derived-allele one with -d,
  // else the minor-allele one (isMulti: multidimensional spectra). kWorstLhood when no genealogy
  // completed or the likelihood is not finite. Throws TEvaluationAborted, and TEvaluationStopped
  // when a signal asked the run to stop.
  double computeLhoodBySimulation(bool isMulti);
  // The complex parameters of the model from its current values, and their value texts. False
  // when one has no finite value (message on the error stream).
  [[nodiscard]] bool updateComplexParameterValues();
  // Parameter p (of the model, at currentParam) takes v (truncated for an integer parameter),
  // its text, the complex parameters, and the settings' parameter text is made again from the
  // template. 1; 0 when a complex parameter has no finite value. Throws TEvaluationAborted when
  // the template cannot be read.
  [[nodiscard]] int updateParValueAndParFileNew(TParameter& p, const double& v);

  // ---- Cycles of searches (maximisation/TBrentMinimization_cycles.cpp) ----

  // True for a likelihood that was scored (not kWorstLhood, not NaN).
  static bool isScored(double lhood) { return lhood > kWorstLhood; }
  // The value of parameter p at point u of its search: u itself, or 10^u on the log10 scale,
  // where an integer parameter's value within kIntegerSnapUlps of an integer is that integer.
  static double valueAtSearchPoint(const TParameter& p, double u, bool logScale);

  // maxLoops cycles (none when maxLoops < 1) of one Brent search per simple parameter, in order,
  // of minus evaluate(i, value); lhood0 is the likelihood of the model's values at the start.
  // -w (the run's brentTOL) is a relative precision of the value on both scales: a uniform
  // parameter is searched to tol |x|, a log-uniform one on the log10 scale to tol / ln 10. The
  // rules narrow the interval; an interval of one point is not searched; an empty one is skipped
  // with a warning; a search that reaches the iteration limit ends at its best point with a
  // warning. After each search the parameter keeps the value found (updateParValueAndParFileNew;
  // the start's value exactly when the search ends there), or the value it had when no point of
  // the search could be scored; its upper bound is widened or reset, one row (values, likelihood,
  // maxObsLhood) goes to lhoodStream when it is set and the model's likelihood has been scored,
  // and the best model is kept in bestParameters. numSimsPerLhood is capped by
  // maxNumSimsPerLhood at the start of each cycle and grows by kSimsIncrement after it. Progress
  // on `console` with `verbose`; the "Iter" lines and the closing line always. 1; 0 after a
  // message when a row cannot be written, or when a whole cycle ends without any likelihood
  // scored (the run has no estimate). Throws TEvaluationAborted. An evaluation that throws
  // TEvaluationStopped ends the cycles at once: `stopped` is set, the parameter being searched
  // takes back its value, the best point is the best of every evaluation scored (lhood0 included)
  // and the result is 1.
  [[nodiscard]] int runCycles(int maxLoops, double lhood0, TParameterObjective evaluate, std::ostream& console,
                              bool verbose);
  // runCycles with the simulated likelihood (computeLhoodForParameterNew).
  [[nodiscard]] int runCycles(int maxLoops, double lhood0, std::ostream& console, bool verbose);

  // ---- Operations no option reaches (dormant/TBrentMinimization_dormant.cpp) ----

  // File-based twin of updateParValueAndParFileNew: the parameter file is written from the
  // template (TSimSettings::createParFileFromTemplateFile with the value texts). 1, or 0 after a
  // message.
  [[nodiscard]] int updateParValueAndParFile(TParameter& p, const double& v);
  // File-based twin of computeLhoodForParameterNew: writes the parameter file and reads it back
  // from disk. Throws TEvaluationAborted.
  double computeLhoodForParameter(int i, double x);
  // The likelihood of the current parameter at n points from lower to upper, evenly spaced (on
  // the log10 scale with isLogScale: lower and upper are then log10 values), with their smallest
  // and largest likelihood and the point of the largest. Empty for n < 1; one point (lower) for
  // n = 1. With the simulated likelihood the model keeps the last point.
  SParamLhoodArrays computeLogCurve(double lower, double upper, int n, TParameterObjective evaluate);
  SParamLhoodArrays computeLogCurve(double lower, double upper, int n);
  // One line: the index and name of the current parameter, the sizes of the two curves, then for
  // each curve its points and its likelihoods ("%.3f"), every item preceded by a tab.
  void printLogCurve(const SParamLhoodArrays& a, const SParamLhoodArrays& b, std::ostream& os) const;
};
