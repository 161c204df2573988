/*
 * Builds and uses the parameter model. Each add method checks a new parameter or rule against the
 * entries already stored, so simple parameters come before complex ones, and an equation or rule
 * can name only parameters appended earlier. drawParameterValues walks the array in order: it
 * draws each simple value, evaluates each complex one from the values before it, then tests every
 * rule. computeComplexParameters repeats the evaluation after values change.
 * defineSearchRangesBoundariesAccordingToRules turns the rules and current values into
 * ruleMin/ruleMax per parameter. The write methods print tab-separated lines or a listing.
 */
#include "estimation/TSampleParameters.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <string>

#include "foundation/GlobalRandom.h"
#include "foundation/TException.h"
#include "foundation/messageText.h"

namespace {
// Attempts made by drawParameterValues before it gives up; its closing message writes the same
// count as literal text, so the two must change together.
constexpr int kMaxDrawAttempts = 100;
}

TSampleParameters::TSampleParameters() : parameters(10, 10), rules(3, 10) {}

TSampleParameters::TSampleParameters(const TSampleParameters& other)
    : parameters(other.parameters), numSimple(other.numSimple), rules(other.rules) {}

TSampleParameters& TSampleParameters::operator=(const TSampleParameters& other) {
  if (this != &other) {
    parameters = other.parameters;
    rules = other.rules;
    numSimple = other.numSimple;
  }
  return *this;
}

void TSampleParameters::refuseDuplicate(const my_string& name, int lineNumber) const {
  // getParamId compares names exactly and searches the whole array, so names differing only in
  // case are both accepted.
  if (getParamId(name, parameters) >= 0) {
    const std::string message = "Parameter " + clipForMessage(name.c_str()) + " is defined twice";
    throw TException(withLineNumber(my_string(message.c_str()), lineNumber), EXCEPTION_ERROR);
  }
}

void TSampleParameters::addSimpleParameter(int isInt, const my_string& name, int distrType, double min, double max,
                                           bool output, bool bounded, int lineNumber) {
  // addComplexParameter never increases numSimple, so the two counts stay equal only until the
  // first complex parameter is appended; this keeps the first numSimple entries simple, which
  // relativeDifference relies on.
  if (numSimple != parameters.count) {
    const std::string message =
        "Simple parameter " + clipForMessage(name.c_str()) + " must be defined before the complex parameters";
    throw TException(withLineNumber(my_string(message.c_str()), lineNumber), EXCEPTION_ERROR);
  }
  // Checks run on a local TParameter that is appended only after setSimple succeeds, so a refusal
  // leaves parameters and numSimple untouched.
  refuseDuplicate(name, lineNumber);
  TParameter p;
  p.setSimple(isInt, name, distrType, min, max, output, bounded, lineNumber);
  if (!parameters.Add(p)) throw TException(my_string("Out of memory while adding a parameter"), EXCEPTION_ERROR);
  // Counted only after Add succeeded, keeping numSimple equal to the stored simple entries.
  ++numSimple;
}

void TSampleParameters::addComplexParameter(int isInt, const my_string& name, const my_string& equation,
                                            bool output, int lineNumber) {
  refuseDuplicate(name, lineNumber);
  TParameter p;
  // The equation is parsed against the array as it stands, so it may use any simple parameter or
  // earlier complex parameter, but never one appended later.
  p.setComplex(isInt, name, equation, output, parameters, lineNumber);
  if (!parameters.Add(p)) throw TException(my_string("Out of memory while adding a parameter"), EXCEPTION_ERROR);
}

void TSampleParameters::addRule(const my_string& text, int lineNumber) {
  TRules rule;
  // Like equations, a rule resolves names against the parameters present now; a rule added before
  // a complex parameter cannot name it.
  rule.setFromText(text, parameters, lineNumber);
  if (!rules.Add(rule)) throw TException(my_string("Out of memory while adding a rule"), EXCEPTION_ERROR);
}

bool TSampleParameters::computeComplexParameters(bool report) {
  // Array order lets a complex parameter built on an earlier complex one use its freshly computed
  // value.
  for (int i = 0; i < parameters.count; ++i) {
    TParameter& p = parameters[i];
    if (!p.isComplex) continue;
    // calcEquation signals a non-finite result with NaN and leaves that value unchanged; returning
    // at once leaves the later complex parameters uncomputed too.
    if (std::isnan(p.calcEquation(parameters))) {
      if (report) {
        std::cerr << "Complex parameter " << clipForMessage(p.name.c_str()) << " = " << clipForMessage(p.equation.c_str())
                  << " has no finite value for the current parameter values" << std::endl;
      }
      return false;
    }
  }
  return true;
}

bool TSampleParameters::drawParameterValues(GlobalRandom& rng) {
  // Two kinds of exception reach the catch: calcEquation may throw kind 1 while parsing an
  // equation, and isOkay throws kind 0 for a rule without a condition.
  try {
    for (int attempt = 0; attempt < kMaxDrawAttempts; ++attempt) {
      // Array order: a complex parameter sees the values drawn in this attempt.
      bool computed = true;
      // Stopping at the first failed complex value leaves later simple parameters undrawn in this
      // attempt; the next attempt starts again from index 0 and draws them all.
      for (int i = 0; i < parameters.count && computed; ++i) {
        TParameter& p = parameters[i];
        if (p.isComplex) {
          computed = !std::isnan(p.calcEquation(parameters));
        } else {
          p.generateRandomValue(rng);
        }
      }
      if (!computed) continue;  // a value that is not finite fails the attempt like a broken rule
      bool obeyed = true;
      for (int r = 0; r < rules.count && obeyed; ++r) obeyed = rules[r].isOkay(parameters);
      if (obeyed) return true;
    }
  } catch (const TException& e) {
    if (e.kind == EXCEPTION_WARNING) {
      std::cerr << "A rule cannot be obeyed, exiting" << std::endl;
    } else {
      std::cerr << e << std::endl;
    }
    return false;
  }
  // All attempts failed; the parameters keep the values of the last one.
  std::cerr << "Impossible to obey rules after 100 attempts,  stopping computations" << std::endl;
  return false;
}

void TSampleParameters::defineSearchRangesBoundariesAccordingToRules() {
  for (int i = 0; i < parameters.count; ++i) {
    TParameter& p = parameters[i];
    // Each call starts again from the search interval with no flags set, so the bounds reflect
    // only the current rules and values.
    p.hasRuleMin = p.hasRuleMax = false;
    p.ruleMin = p.searchMin;
    p.ruleMax = p.searchMax;
  }
  for (int r = 0; r < rules.count; ++r) {
    const TRules& rule = rules[r];
    const bool greater = rule.condition == 0 || rule.condition == 1;
    const bool less = rule.condition == 2 || rule.condition == 3;
    // Condition 4 (a rule never set) gives no bound. Strict and non-strict operators give the same
    // bound: ">" and ">=" both bound by the other side's value.
    if (!greater && !less) continue;
    const bool leftIsParam = rule.leftId >= 0;
    const bool rightIsParam = rule.rightId >= 0;
    // Each parameter is bounded by the other's current value: for A > B with A = 5 and B = 2, A
    // gets ruleMin 2 and B gets ruleMax 5.
    if (leftIsParam && rightIsParam) {
      TParameter& a = parameters[rule.leftId];
      TParameter& b = parameters[rule.rightId];
      // Read both values before changing either (a rule may name one parameter twice).
      const double va = a.value;
      const double vb = b.value;
      if (greater) {  // A above B
        a.tightenRuleMin(vb);
        b.tightenRuleMax(va);
      } else {  // A below B
        b.tightenRuleMin(va);
        a.tightenRuleMax(vb);
      }
    } else if (rightIsParam) {  // constant on the left
      TParameter& p = parameters[rule.rightId];
      if (greater) {
        p.tightenRuleMax(rule.leftConst);
      } else {
        p.tightenRuleMin(rule.leftConst);
      }
    } else if (leftIsParam) {  // constant on the right
      TParameter& p = parameters[rule.leftId];
      if (greater) {
        p.tightenRuleMin(rule.rightConst);
      } else {
        p.tightenRuleMax(rule.rightConst);
      }
    }
  }
}

void TSampleParameters::writeParameterLine(std::ostream& os, bool header, bool withLhoodColumns,
                                           bool hiddenToo) const {
  // first keeps the separator off the first column, so a line has no leading tab even when the
  // first parameter is hidden.
  bool first = true;
  for (int i = 0; i < parameters.count; ++i) {
    const TParameter& p = parameters[i];
    if (!hiddenToo && !p.output) continue;
    if (!first) os << "\t";
    first = false;
    if (header) {
      os << p.name;
    } else if (p.isInt) {
      os << p.valueText();
    } else if (p.value >= 0.001 && p.value <= 10000) {
      os << std::fixed << std::setprecision(7) << p.value;
    } else {
      os << std::scientific << std::setprecision(5) << p.value;
    }
  }
  // Value lines get no likelihood columns here; only the header names them.
  if (header && withLhoodColumns) os << "\tMaxEstLhood" << "\tMaxObsLhood";
}

void TSampleParameters::writeParameters(std::ostream& os, bool header, bool withLhoodColumns) const {
  writeParameterLine(os, header, withLhoodColumns, false);
}

void TSampleParameters::writeAllParameters(std::ostream& os, bool header, bool withLhoodColumns) const {
  writeParameterLine(os, header, withLhoodColumns, true);
}

void TSampleParameters::write(std::ostream& os) const {
  if (rules.count > 0) {
    os << "[RULES]\n";
    for (int r = 0; r < rules.count; ++r) {
      // Rules and parameters are numbered from 1 in their stored order, with the operator spaced
      // between the terms.
      os << "Rule " << r + 1 << ":\t" << rules[r].leftTerm << " " << rules[r].op << " " << rules[r].rightTerm << "\n";
    }
  } else {
    os << "No rules defined\n";
  }
  if (parameters.count > 0) {
    os << "[PARAMETERS]\n";
    for (int i = 0; i < parameters.count; ++i) {
      os << "Par. " << i + 1 << ":\t";
      parameters[i].write(os);
      os << "\n";
    }
  } else {
    os << "No parameters defined\n";
  }
}
