#pragma once

#include "estimation/TParameter.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

// No caller in the program: the live complex parameters are parsed and evaluated with precedence
// by estimation/equation.h.

// Value of an expression of parameter names and numbers joined by + - * /, evaluated from left to
// right without precedence: "A+B*2" is (A + B) * 2. Blanks are ignored; a number carries a sign
// where a term is expected ("A*-1"); a name is the exact name of a parameter of params and stands
// for its value. parName names the parameter being computed, for the messages.
// Returns 1 with value set. Returns 0, value unchanged, after a message on the error stream:
// "Invalid keyword %s in complex parameter %s" for a term that is neither a parameter nor a finite
// number, for any other symbol, and for an operator where a term is expected (also at the end);
// "Empty expression for complex parameter %s"; "Complex parameter %s has no finite value" when the
// result is not finite (a division by 0).
[[nodiscard]] int computeParamValue(const my_string& expression, const MY_TArrayAsVector<TParameter>& params,
                                    const my_string& parName, double& value);
