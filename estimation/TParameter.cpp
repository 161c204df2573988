/*
 * Defines and evaluates model parameters read from a definition file. A simple parameter has a
 * uniform or log-uniform prior, and generateRandomValue draws its value from that prior. A complex
 * parameter holds one operation on earlier parameters and numbers; dissectEquation splits it once
 * into operand ids or constants plus an operation. calcEquation then reads the referenced
 * parameters' current values and stores the result. Definition errors throw TException with the
 * line number appended, and integer values are kept within the 32-bit range.
 */
#include "estimation/TParameter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/GlobalRandom.h"
#include "foundation/TException.h"
#include "foundation/messageText.h"

namespace {

// Both 32-bit limits are exactly representable as doubles, so comparisons against them are exact.
constexpr double kIntMin = static_cast<double>(std::numeric_limits<int32_t>::min());
constexpr double kIntMax = static_cast<double>(std::numeric_limits<int32_t>::max());

// Every refusal throws, so a caller only continues past a check that passed.
[[noreturn]] void refuse(const std::string& message, int lineNumber) {
  throw TException(withLineNumber(my_string(message.c_str()), lineNumber), EXCEPTION_ERROR);
}

std::string str(const my_string& s) { return std::string(s.c_str()); }

// Input text as a message shows it (long text cut short).
std::string shown(const my_string& s) { return clipForMessage(s.c_str()); }
std::string shown(const std::string& s) { return clipForMessage(s); }

// Number of entries of params that self may refer to: those before it when it lives in params.
int knownCount(const TParameter* self, const MY_TArrayAsVector<TParameter>& params) {
  for (int i = 0; i < params.count; ++i) {
    if (&params[i] == self) return i;
  }
  return params.count;
}

bool isTerm(const TEquationToken& t) { return t.kind == EqTokenKind::number || t.kind == EqTokenKind::word; }

// A term is the exact name of a known parameter or a finite number; false otherwise.
bool resolveTerm(const TEquationToken& t, const my_string& text, const MY_TArrayAsVector<TParameter>& params,
                 int known, int& id, double& constant) {
  // Outputs are reset first, so a term that fails to resolve leaves id -1 and constant 0.
  id = -1;
  constant = 0;
  if (t.kind == EqTokenKind::number) {
    constant = t.number;
    // A number token that overflows to infinity, such as 1e999, is refused.
    return std::isfinite(t.number);
  }
  if (t.kind == EqTokenKind::word) {
    // Only the first `known` entries are searched, so a name defined later resolves to -1 and is
    // refused.
    id = getParamId(text.extract_between(t.begin, t.end), params, known);
    return id >= 0;
  }
  return false;
}

// "log" is the natural logarithm. An unknown name gives none, which the function form refuses.
EquationOp functionOp(const std::string& word) {
  if (word == "log10") return EquationOp::log10;
  if (word == "log") return EquationOp::ln;
  if (word == "pow10") return EquationOp::pow10;
  if (word == "exp") return EquationOp::exp;
  if (word == "abs") return EquationOp::abs;
  return EquationOp::none;
}

EquationOp binaryOp(EqTokenKind kind) {
  switch (kind) {
    case EqTokenKind::plus: return EquationOp::add;
    case EqTokenKind::times: return EquationOp::multiply;
    case EqTokenKind::divide: return EquationOp::divide;
    case EqTokenKind::minOp: return EquationOp::min;
    case EqTokenKind::maxOp: return EquationOp::max;
    case EqTokenKind::minus: return EquationOp::subtract;
    default: return EquationOp::none;
  }
}

// NaN gives 0, and values at or beyond the limits saturate. Otherwise it truncates: -2.7 gives -2.
int toInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= kIntMin) return std::numeric_limits<int32_t>::min();
  if (v >= kIntMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int>(v);  // truncates toward zero
}

void validateCommon(int integer, const my_string& parName, int lineNumber) {
  if (integer != 0 && integer != 1) refuse("Incorrect value for parameter isInt", lineNumber);
  if (!isValidParameterName(parName)) {
    refuse("Parameter name (" + shown(parName) +
               ") cannot be used: a name needs at least one character, no blank, no operator character "
               "(+-*/%()?:<>!=) and must not read as a number",
           lineNumber);
  }
}

}  // namespace

my_string withLineNumber(const my_string& message, int lineNumber) {
  if (lineNumber <= 0) return message;
  my_string text = message;
  text.remove_trailing_blanks();
  return text + my_string((" on line " + std::to_string(lineNumber)).c_str());
}

int getParamId(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int numToSearch) {
  // A negative count, or one beyond the array, searches every entry. The first match wins, so a
  // duplicated name resolves to its earliest entry.
  int n = (numToSearch < 0 || numToSearch > params.count) ? params.count : numToSearch;
  for (int i = 0; i < n; ++i) {
    if (params[i].name == text) return i;
  }
  return -1;
}

void TParameter::setSimple(int integer, const my_string& parName, int priorType, double priorMin, double priorMax,
                           bool isOutput, bool isBounded, int lineNumber) {
  validateCommon(integer, parName, lineNumber);
  // distrType 0 is uniform and 1 is log-uniform, as write prints them.
  if (priorType != 0 && priorType != 1) refuse("Incorrect value for distrType in parameter definition file ", lineNumber);
  if (!std::isfinite(priorMin)) refuse("Incorrect value for min in parameter definition file ", lineNumber);
  if (!std::isfinite(priorMax)) refuse("Incorrect value for max in parameter definition file ", lineNumber);
  // Reversed bounds are accepted: min 5 and max 2 give the prior [2, 5].
  if (priorMax < priorMin) std::swap(priorMin, priorMax);
  if (priorType == 1 && priorMin <= 0) {
    refuse("Log-uniform prior of parameter " + shown(parName) + " needs a minimum above 0", lineNumber);
  }
  if (integer == 1 && (priorMin < kIntMin || priorMax > kIntMax)) {
    refuse("Integer parameter " + shown(parName) + " has prior bounds beyond the 32-bit integer range", lineNumber);
  }
  // Values of an integer parameter are whole numbers within the prior: there must be one.
  if (integer == 1 && std::ceil(priorMin) > priorMax) {
    std::ostringstream bounds;
    bounds << "[" << priorMin << ", " << priorMax << "]";
    refuse("Integer parameter " + shown(parName) + " has no whole number in its prior range " + bounds.str(),
           lineNumber);
  }
  *this = TParameter();
  name = parName;
  lowerName = parName;
  lowerName.to_lower();
  isInt = integer;
  distrType = priorType;
  min = priorMin;
  max = priorMax;
  // The range is in log10 units for log-uniform: [1, 1000] gives 3.
  range = priorType == 1 ? std::log10(priorMax) - std::log10(priorMin) : priorMax - priorMin;
  // The search interval starts as the prior's.
  searchMin = priorMin;
  searchMax = priorMax;
  output = isOutput;
  bounded = isBounded;
}

void TParameter::setComplex(int integer, const my_string& parName, const my_string& equationText, bool isOutput,
                            const MY_TArrayAsVector<TParameter>& previous, int lineNumber) {
  validateCommon(integer, parName, lineNumber);
  // Built in a local copy and assigned only at the end, so any refusal leaves *this untouched.
  TParameter p;
  p.name = parName;
  p.lowerName = parName;
  p.lowerName.to_lower();
  p.isInt = integer;
  p.isComplex = true;
  p.output = isOutput;
  p.equation = equationText;
  // Tokens are taken from this blank-free text; their offsets index it, not the text as written.
  p.equation.remove_blanks();
  p.dissectEquation(previous, lineNumber, equationText);
  // An equation on constants alone, such as "2*3" or "exp(2)", is refused here.
  if (!p.involvesParam) {
    refuse("Equation " + shown(std::string(trimmedBlanks(equationText.c_str()))) +
               " does not involve any previously defined parameter. Aborting computations",
           lineNumber);
  }
  *this = p;
}

void TParameter::dissectEquation(const MY_TArrayAsVector<TParameter>& params, int lineNumber,
                                 const my_string& written) {
  // Cleared first, so a refusal leaves dissected false and calcEquation dissects again on its next
  // call.
  involvesParam = false;
  dissected = false;
  if (equation.is_null()) {
    std::cerr << "Equation for parameter " << shown(name) << " is empty " << std::endl;
    refuse("Equation for parameter " + shown(name) + " is empty ", lineNumber);
  }
  if (!isComplex) {
    std::cerr << "Equation cannot be computed for the simple parameter " << shown(name) << std::endl;
    refuse("Equation cannot be computed for the simple parameter " + shown(name), lineNumber);
  }
  lowerName = name;
  lowerName.to_lower();
  leftId = rightId = trueId = falseId = -1;
  leftConst = rightConst = trueConst = falseConst = 0;
  condIsLess = condIsNotEqual = false;
  operation = EquationOp::none;

  const int known = knownCount(this, params);
  const std::vector<TEquationToken> t = tokenizeEquation(equation);
  const int n = static_cast<int>(t.size());
  // Text of tokens [from, to), as written.
  const bool asWritten = !written.is_null() && withoutBlanks(written.c_str()) == str(equation);
  auto text = [&](int from, int to) {
    if (from >= to) return std::string();
    if (asWritten) return writtenSpan(written.c_str(), t[from].begin, t[to - 1].end);
    return str(equation.extract_between(t[from].begin, t[to - 1].end));
  };
  const std::string wholeText = asWritten ? std::string(trimmedBlanks(written.c_str())) : str(equation);
  const std::string notOneOperation = "Equation (" + shown(wholeText) + ") of parameter " + shown(name) +
                                      " must be one operation on parameters and numbers";

  // The first '?' found selects the conditional form, unless the function form matches first.
  int question = -1;
  for (int i = 0; i < n && question < 0; ++i) {
    if (t[i].kind == EqTokenKind::question) question = i;
  }

  // Function form, for example "log10(N)": a word, '(', one term and ')', exactly four tokens.
  if (n >= 2 && t[0].kind == EqTokenKind::word && t[1].kind == EqTokenKind::openParen) {
    // Function form: name(term)
    EquationOp op = functionOp(str(equation.extract_between(t[0].begin, t[0].end)));
    if (op == EquationOp::none) {
      refuse("Unknown function (" + shown(text(0, 1)) + ") in equation (" + shown(wholeText) + ")", lineNumber);
    }
    if (n != 4 || !isTerm(t[2]) || t[3].kind != EqTokenKind::closeParen) refuse(notOneOperation, lineNumber);
    if (!resolveTerm(t[2], equation, params, known, rightId, rightConst)) {
      refuse("Right term of Equation (" + shown(text(2, 3)) + ") cannot be computed", lineNumber);
    }
    operation = op;
    // Only a parameter argument counts as involving a parameter.
    involvesParam = rightId >= 0;
  } else if (question >= 0) {
    // Conditional form: L cmp R ? T : F
    const std::string condition = text(0, question);
    // The condition must be exactly three tokens before '?'. In "N<M?1:2" the '?' is token 3 and
    // the total is 7 tokens, which is question + 4.
    const bool condOk = question == 3 && isTerm(t[0]) && isTerm(t[2]) &&
                        (t[1].kind == EqTokenKind::less || t[1].kind == EqTokenKind::greater ||
                         t[1].kind == EqTokenKind::notEqual);
    if (!condOk) refuse("Unknown condition (" + shown(condition) + ") in conditional assignment", lineNumber);
    if (!resolveTerm(t[0], equation, params, known, leftId, leftConst)) {
      refuse("Left term of condition (" + shown(condition) + ") cannot be computed", lineNumber);
    }
    if (!resolveTerm(t[2], equation, params, known, rightId, rightConst)) {
      refuse("Right term of condition (" + shown(condition) + ") cannot be computed", lineNumber);
    }
    if (n != question + 4 || !isTerm(t[question + 1]) || t[question + 2].kind != EqTokenKind::colon ||
        !isTerm(t[question + 3])) {
      refuse(notOneOperation, lineNumber);
    }
    if (!resolveTerm(t[question + 1], equation, params, known, trueId, trueConst)) {
      refuse("Value (" + shown(text(question + 1, question + 2)) + ") if condition (" + shown(condition) +
                 ") is true is not a number",
             lineNumber);
    }
    if (!resolveTerm(t[question + 3], equation, params, known, falseId, falseConst)) {
      refuse("Value (" + shown(text(question + 3, question + 4)) + ") if condition (" + shown(condition) +
                 ") is false is not a number",
             lineNumber);
    }
    // Two flags encode three comparisons: with neither set, the comparison is "greater".
    condIsLess = t[1].kind == EqTokenKind::less;
    condIsNotEqual = t[1].kind == EqTokenKind::notEqual;
    operation = EquationOp::conditional;
    // Only the condition's terms count, so "1<2?N:M" is refused by setComplex even though it names
    // parameters.
    involvesParam = leftId >= 0 || rightId >= 0;
  } else {
    // Binary form: L op R
    EquationOp op = n == 3 ? binaryOp(t[1].kind) : EquationOp::none;
    if (op == EquationOp::none || !isTerm(t[0]) || !isTerm(t[2])) refuse(notOneOperation, lineNumber);
    if (!resolveTerm(t[0], equation, params, known, leftId, leftConst)) {
      refuse("Left term of Equation (" + shown(text(0, 1)) + ") cannot be computed", lineNumber);
    }
    if (!resolveTerm(t[2], equation, params, known, rightId, rightConst)) {
      refuse("Right term of Equation (" + shown(text(2, 3)) + ") cannot be computed", lineNumber);
    }
    operation = op;
    involvesParam = leftId >= 0 || rightId >= 0;
  }
  // Set last, so only a complete dissection marks the parameter as dissected.
  dissected = true;
}

double TParameter::calcEquation(const MY_TArrayAsVector<TParameter>& params) {
  if (equation.is_null()) {
    std::cerr << "Equation for parameter " << shown(name) << " is empty " << std::endl;
    return 0;
  }
  if (!isComplex) {
    std::cerr << "Equation cannot be computed for the simple parameter " << shown(name) << std::endl;
    return 0;
  }
  // Dissects on first use; a refusal then throws from this call.
  if (!dissected) dissectEquation(params);
  // Reads params[id].value at call time, so referenced parameters must already hold their current
  // values.
  auto termValue = [&](int id, double constant) { return id >= 0 ? params[id].value : constant; };
  const double l = termValue(leftId, leftConst);
  const double r = termValue(rightId, rightConst);
  double result = 0;
  switch (operation) {
    // With no operation, the stored value is returned unchanged.
    case EquationOp::none: return value;
    case EquationOp::add: result = l + r; break;
    case EquationOp::multiply: result = l * r; break;
    case EquationOp::divide: result = l / r; break;
    case EquationOp::log10: result = std::log10(r); break;
    case EquationOp::ln: result = std::log(r); break;
    case EquationOp::pow10: result = std::pow(10.0, r); break;
    case EquationOp::exp: result = std::exp(r); break;
    case EquationOp::abs: result = std::fabs(r); break;
    case EquationOp::min: result = l <= r ? l : r; break;
    // On a tie, both min and max return l.
    case EquationOp::max: result = r <= l ? l : r; break;
    case EquationOp::subtract: result = l - r; break;
    case EquationOp::conditional: {
      // For "N<M?1:2" with N=3 and M=5 the result is 1. With N=5 and M=5, "<" and ">" both fail
      // and give 2, while "!=" also gives 2.
      const bool holds = condIsLess ? l < r : (condIsNotEqual ? l != r : l > r);
      result = holds ? termValue(trueId, trueConst) : termValue(falseId, falseConst);
      break;
    }
  }
  // A non-finite result, such as division by zero or log of 0, returns NaN and leaves value
  // unchanged.
  if (!std::isfinite(result)) return std::numeric_limits<double>::quiet_NaN();
  if (isInt) {
    // An integer result beyond the 32-bit range gives NaN. Otherwise it truncates toward zero:
    // -2.7 gives -2.
    if (result < kIntMin || result > kIntMax) return std::numeric_limits<double>::quiet_NaN();
    result = std::trunc(result);
  }
  value = result;
  return value;
}

void TParameter::generateRandomValue(GlobalRandom& rng) {
  double v = min;
  // Equal bounds give min without consuming a random draw.
  if (min != max) {
    const double u = rng.NormalizedFlatDistributionValue();
    // Log-uniform on [1, 100] with u = 0.5 gives 10^(0 + 0.5 × 2) = 10.
    if (distrType == 1) {
      const double logMin = std::log10(min);
      v = std::pow(10.0, logMin + u * (std::log10(max) - logMin));
    } else {
      v = min + u * range;
    }
  }
  // An integer draw rounds down, so that every whole value of [min, max) has the same chance
  // also below 0 (truncation would give 0 the cells on both of its sides).
  setValue(isInt ? std::floor(v) : v);
}

double TParameter::clampToIntRange(double v) const {
  if (!isInt) return v;
  if (v < kIntMin) return kIntMin;
  if (v > kIntMax) return kIntMax;
  return v;
}

// Integer values are clamped to the 32-bit range and then truncated toward zero.
void TParameter::setValue(double v) { value = isInt ? std::trunc(clampToIntRange(v)) : v; }

int TParameter::intValue() const { return toInt32(value); }

my_string TParameter::valueText() const {
  char buffer[64];
  if (isInt) {
    std::snprintf(buffer, sizeof buffer, "%i", intValue());
  } else {
    // For example, 0.5 prints as "5.00000000e-01".
    std::snprintf(buffer, sizeof buffer, "%.8e", value);
  }
  return my_string(buffer);
}

void TParameter::tightenRuleMin(double c) {
  // A lower bound below searchMin is ignored. Otherwise the largest seen is kept: rules at 3 then
  // 7 leave 7.
  if (c < searchMin) return;
  c = clampToIntRange(c);
  if (!hasRuleMin || c > ruleMin) ruleMin = c;
  hasRuleMin = true;
}

void TParameter::tightenRuleMax(double c) {
  // Bounds above searchMax are ignored only for a bounded parameter. Otherwise the smallest seen
  // is kept.
  if (bounded && c > searchMax) return;
  c = clampToIntRange(c);
  if (!hasRuleMax || c < ruleMax) ruleMax = c;
  hasRuleMax = true;
}

void TParameter::write(std::ostream& os) const {
  // One tab-separated line: isInt, name, then "=" and the equation for a complex parameter, or the
  // prior type with min and max for a simple one, then output or hide.
  os << isInt << "\t" << name << "\t";
  if (isComplex) {
    os << "=\t" << equation << (output ? "\toutput" : "\thide") << "\t(complex parameter)";
  } else {
    os << (distrType == 1 ? "log10unif" : "unif") << "\t" << min << "\t" << max << (output ? "\toutput" : "\thide")
       << "\t(simple parameter)";
  }
}
