#include "estimation/TRules.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "estimation/equation.h"
#include "foundation/TException.h"
#include "foundation/messageText.h"

namespace {

// Resolves one side of a rule: an exact parameter name, else a finite number.
bool resolveRuleTerm(const my_string& term, const MY_TArrayAsVector<TParameter>& params, int& id, double& constant) {
  constant = 0;
  id = getParamId(term, params);
  return id >= 0 || parseFiniteNumber(term.c_str(), constant);
}

[[noreturn]] void refuseRule(const std::string& what, int lineNumber, bool toErrorStream,
                             const std::string& after = std::string()) {
  const std::string message = what + " on line " + std::to_string(lineNumber) + after;
  if (toErrorStream) std::cerr << message << std::endl;
  throw TException(my_string(message.c_str()), EXCEPTION_ERROR);
}

// Refuses the side ("left" or "right") of a rule whose term, as written, reads as neither a
// number nor a parameter.
[[noreturn]] void refuseTerm(const char* side, std::string_view written, int lineNumber) {
  const std::string term(trimmedBlanks(written));
  refuseRule(std::string("Problem reading ") + side + " term of parameter definition rule listed", lineNumber, true,
             term.empty() ? ": the term is missing"
                          : ": \"" + clipForMessage(term) +
                                "\" is neither a finite number nor a parameter defined above");
}

}  // namespace

void TRules::setFromText(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int lineNumber) {
  // The operator is the first '<' or '>', with the '=' that may follow it (blanks between are
  // removed as everywhere in the rule).
  const std::string written(text.c_str());
  const std::size_t at = written.find_first_of("<>");
  if (at == std::string::npos) refuseRule("Parameter definition rule ill-defined", lineNumber, true);
  TRules rule;
  std::size_t rightBegin = at + 1;
  const std::string_view afterOperator = trimmedBlanks(std::string_view(written).substr(rightBegin));
  const bool orEqual = !afterOperator.empty() && afterOperator[0] == '=';
  if (orEqual) rightBegin = static_cast<std::size_t>(afterOperator.data() - written.data()) + 1;
  rule.op = written[at] == '>' ? (orEqual ? ">=" : ">") : (orEqual ? "<=" : "<");
  rule.condition = written[at] == '>' ? (orEqual ? 1 : 0) : (orEqual ? 3 : 2);

  const std::string_view left = std::string_view(written).substr(0, at);
  rule.leftTerm = withoutBlanks(left).c_str();
  if (!resolveRuleTerm(rule.leftTerm, params, rule.leftId, rule.leftConst)) refuseTerm("left", left, lineNumber);

  // The right term ends at the first word that may begin a comment after a term that reads: a
  // number or a parameter stops there ("1000 E1 years" is 1000), a name written with blanks in it
  // goes on to the word that completes it. The whole rest is the term when no shorter part reads.
  const std::string_view right = std::string_view(written).substr(rightBegin);
  auto reads = [&](std::string_view piece) {
    rule.rightTerm = withoutBlanks(piece).c_str();
    return resolveRuleTerm(rule.rightTerm, params, rule.rightId, rule.rightConst);
  };
  const std::vector<std::size_t> cuts = commentStarts(right, isSingleTerm);
  bool read = false;
  for (auto cut = cuts.begin(); !read && cut != cuts.end(); ++cut) read = reads(right.substr(0, *cut));
  if (!read) read = reads(right);
  if (!read) refuseTerm("right", cuts.empty() ? right : right.substr(0, cuts.front()), lineNumber);

  if (rule.leftId < 0 && rule.rightId < 0) {
    const std::string glued = std::string(rule.leftTerm.c_str()) + rule.op.c_str() + rule.rightTerm.c_str();
    const std::string message =
        "Rule \"" + clipForMessage(glued) + "\" does not contain any previously defined parameter";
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
