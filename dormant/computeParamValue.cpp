/*
 * Evaluates a complex parameter's text expression into a number. The blank-free text is tokenized,
 * and the tokens are walked in turn: terms at even positions, operators at odd ones. Each term is
 * a finite number or the value of a named parameter from params, and it is folded into the running
 * result with the operator before it. Every error prints a message through invalidKeyword or
 * directly, and returns 0 without touching value.
 */
#include "dormant/computeParamValue.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "estimation/equation.h"
#include "foundation/messageText.h"

namespace {

// Prints the message for a bad token and returns 0, so callers can return its result directly.
int invalidKeyword(const my_string& keyword, const my_string& parName) {
  std::cerr << "Invalid keyword " << clipForMessage(keyword.c_str()) << " in complex parameter "
            << clipForMessage(parName.c_str()) << std::endl;
  return 0;
}

bool isArithmetic(EqTokenKind kind) {
  return kind == EqTokenKind::plus || kind == EqTokenKind::minus || kind == EqTokenKind::times ||
         kind == EqTokenKind::divide;
}

double apply(EqTokenKind op, double left, double right) {
  switch (op) {
    case EqTokenKind::plus: return left + right;
    case EqTokenKind::minus: return left - right;
    case EqTokenKind::times: return left * right;
    // Division is the default case; isArithmetic has already ruled out any other kind.
    default: return left / right;
  }
}

}  // namespace

int computeParamValue(const my_string& expression, const MY_TArrayAsVector<TParameter>& params,
                      const my_string& parName, double& value) {
  my_string text = expression;
  text.remove_blanks();
  const std::vector<TEquationToken> tokens = tokenizeEquation(text);
  if (tokens.empty()) {
    std::cerr << "Empty expression for complex parameter " << clipForMessage(parName.c_str()) << std::endl;
    return 0;
  }
  // Terms at even positions, operators at odd ones: term (op term)*.
  double result = 0.0;
  EqTokenKind pending = EqTokenKind::plus;  // the first term is added to 0
  // For "A+B*2" with A = 1 and B = 3: 0 + 1 = 1, then 1 + 3 = 4, then 4 × 2 = 8.
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TEquationToken& t = tokens[i];
    const my_string piece = text.extract_between(t.begin, t.end);
    if (i % 2 == 1) {
      if (!isArithmetic(t.kind)) return invalidKeyword(piece, parName);
      pending = t.kind;
      continue;
    }
    double term = 0.0;
    if (t.kind == EqTokenKind::number && std::isfinite(t.number)) {
      term = t.number;
    } else if (t.kind == EqTokenKind::word && getParamId(piece, params) >= 0) {
      term = params[getParamId(piece, params)].value;
    } else {
      return invalidKeyword(piece, parName);
    }
    result = apply(pending, result, term);
  }
  // An even number of tokens means the expression ends with an operator, and that operator is the
  // token reported.
  if (tokens.size() % 2 == 0) return invalidKeyword(text.extract_between(tokens.back().begin, tokens.back().end), parName);
  if (!std::isfinite(result)) {
    std::cerr << "Complex parameter " << clipForMessage(parName.c_str()) << " has no finite value" << std::endl;
    return 0;
  }
  value = result;
  return 1;
}
