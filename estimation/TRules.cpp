#include "estimation/TRules.h"

#include <iostream>
#include <string>

#include "foundation/TException.h"
#include "foundation/messageText.h"

namespace {

// Resolves one side of a rule: an exact parameter name, else a finite number.
bool resolveRuleTerm(const my_string& term, const MY_TArrayAsVector<TParameter>& params, int& id, double& constant) {
  constant = 0;
  id = getParamId(term, params);
  return id >= 0 || parseFiniteNumber(term.c_str(), constant);
}

[[noreturn]] void refuseRule(const char* what, int lineNumber, bool toErrorStream) {
  const std::string message = std::string(what) + " on line " + std::to_string(lineNumber);
  if (toErrorStream) std::cerr << message << std::endl;
  throw TException(my_string(message.c_str()), EXCEPTION_ERROR);
}

}  // namespace

void TRules::setFromText(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int lineNumber) {
  static const char* const kOperators[] = {">=", ">", "<=", "<"};
  static const int kConditions[] = {1, 0, 3, 2};
  my_string line = text;
  line.remove_blanks();
  int which = -1;
  for (int i = 0; i < 4 && which < 0; ++i) {
    if (line.contains(kOperators[i])) which = i;
  }
  if (which < 0) refuseRule("Parameter definition rule ill-defined", lineNumber, true);

  my_string opText(kOperators[which]);
  const int at = line.rfind(opText);
  TRules rule;
  rule.leftTerm = line.extract_before(at);
  rule.rightTerm = line.extract_after(at + opText.length() - 1);
  rule.op = opText;
  rule.condition = kConditions[which];
  if (!resolveRuleTerm(rule.leftTerm, params, rule.leftId, rule.leftConst)) {
    refuseRule("Problem reading left term of parameter definition rule listed", lineNumber, true);
  }
  if (!resolveRuleTerm(rule.rightTerm, params, rule.rightId, rule.rightConst)) {
    refuseRule("Problem reading right term of parameter definition rule listed", lineNumber, true);
  }
  if (rule.leftId < 0 && rule.rightId < 0) {
    const std::string message =
        "Rule \"" + clipForMessage(line.c_str()) + "\" does not contain any previously defined parameter";
    throw TException(withLineNumber(my_string(message.c_str()), lineNumber), EXCEPTION_ERROR);
  }
  *this = rule;
}

bool TRules::isOkay(const MY_TArrayAsVector<TParameter>& params) const {
  const double l = leftId >= 0 ? params[leftId].value : leftConst;
  const double r = rightId >= 0 ? params[rightId].value : rightConst;
  switch (condition) {
    case 0: return l > r;
    case 1: return l >= r;
    case 2: return l < r;
    case 3: return l <= r;
    default: throw TException(my_string("No condition defined for current rule "), EXCEPTION_WARNING);
  }
}
