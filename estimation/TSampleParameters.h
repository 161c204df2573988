#pragma once

#include <iosfwd>

#include "estimation/TParameter.h"
#include "estimation/TRules.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

class GlobalRandom;

// The parameter model of an estimation file: simple parameters, then complex parameters, and the
// rules their values must obey. Copies are deep.
class TSampleParameters {
public:
  MY_TArrayAsVector<TParameter> parameters;  // simple parameters in order, then complex ones
  int numSimple = 0;                         // the first numSimple entries are the simple ones
  MY_TArrayAsVector<TRules> rules;

  TSampleParameters();  // room for 10 parameters and 3 rules
  TSampleParameters(const TSampleParameters& other);
  TSampleParameters& operator=(const TSampleParameters& other);

  int getNumParameters() const { return parameters.count; }
  int getNumRules() const { return rules.count; }

  // ---- Set-up in code; the estimation-file reader uses the same calls -------------------------
  // Each throws TException kind 1 (" on line N" appended when lineNumber > 0) and leaves the
  // model unchanged on refusal.

  // Appends a simple parameter (TParameter::setSimple). Refused after a complex parameter and
  // for a name already in the model.
  void addSimpleParameter(int isInt, const my_string& name, int distrType, double min, double max, bool output = true,
                          bool bounded = false, int lineNumber = 0);
  // Appends a complex parameter whose equation may use the parameters already in the model
  // (TParameter::setComplex). Refused for a name already in the model.
  void addComplexParameter(int isInt, const my_string& name, const my_string& equation, bool output = true,
                           int lineNumber = 0);
  // Appends the rule of text over the parameters already in the model (TRules::setFromText).
  void addRule(const my_string& text, int lineNumber = 0);

  // ---- Values ----------------------------------------------------------------------------------

  // Evaluates every complex parameter in order. False when one has no finite value (it and the
  // ones after it keep their previous values); the message names it when report is set.
  [[nodiscard]] bool computeComplexParameters(bool report = true);
  // Draws every simple parameter from its prior and computes the complex ones, until the rules
  // hold; at most 100 attempts. An attempt whose complex values are not all finite fails like a
  // broken rule. False, after a message on the error stream, when no attempt succeeds (the last
  // attempt's values stay) or when a rule has no condition.
  [[nodiscard]] bool drawParameterValues(GlobalRandom& rng);
  // Derives ruleMin / ruleMax of every parameter from the rules and the current values, keeping
  // the tightest bound on each side; bounds from earlier calls are cleared first.
  void defineSearchRangesBoundariesAccordingToRules();

  // ---- Search support (estimation/TSampleParameters_search.cpp) --------------------------------

  // Mean over the simple parameters k of |v_k - s_k| / |(v_k + s_k) / 2|, v_k this model's value
  // and s_k other's; a term whose mean is 0 adds nothing but still counts in the mean. 0 without
  // simple parameters; NaN when other has a different number of simple parameters.
  double relativeDifference(const TSampleParameters& other) const;
  // Sets the search interval of every simple parameter to its prior [min, max] and its searchWidth
  // to range times factor (range is the log10 span for a log-uniform prior). No caller in the
  // program (dormant/TSampleParameters_dormant.cpp); the live path is the start of
  // TBrentMinimization::runCycles.
  void setInitialParameterRanges(const double& factor);
  // Copies the values of every parameter of other, a model with the same parameters (same count,
  // same number of simple ones, same names in order). Returns 1; 0 after a message on the error
  // stream, nothing copied, for a model of another shape.
  [[nodiscard]] int resetParamValues(const TSampleParameters& other);

  // ---- Output ----------------------------------------------------------------------------------

  // One tab-separated line, without end of line, of the output parameters: their names (header)
  // or values. In header mode withLhoodColumns adds "\tMaxEstLhood\tMaxObsLhood". Values: an
  // integer as its integer, a real v with 0.001 <= v <= 10000 in fixed notation with 7
  // decimals, any other in scientific notation with 5; the stream keeps the last notation.
  void writeParameters(std::ostream& os, bool header, bool withLhoodColumns = true) const;
  // The same for every parameter, hidden ones included.
  void writeAllParameters(std::ostream& os, bool header, bool withLhoodColumns = true) const;
  // Listing of the rules and parameters.
  void write(std::ostream& os) const;

  // ---- Estimation-file reader (estimation/estimationFile.cpp) ----------------------------------
  // Appends the parameters and rules of the file: sections "[PARAMETERS]", then optionally
  // "[RULES]", then optionally "[COMPLEX PARAMETERS]", each at most once and in that order; lines
  // before the first header are skipped. 1 when read; 0 after a message on the error stream when
  // the file cannot be opened or read, a line or header is refused, or no simple parameter is
  // defined (what was read before the refusal stays in the model).
  [[nodiscard]] int readEstimationFile(const my_string& path);

private:
  void writeParameterLine(std::ostream& os, bool header, bool withLhoodColumns, bool hiddenToo) const;
  void refuseDuplicate(const my_string& name, int lineNumber) const;
};
