#pragma once

#include "estimation/TParameter.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

// One inequality between two terms, each a parameter or a constant, that drawn and searched
// values must obey. Copies are deep.
class TRules {
public:
  my_string leftTerm;   // text before the operator
  my_string rightTerm;  // text after it
  my_string op;         // the operator text
  int leftId = -1;      // parameter index of the left term; -1: the constant leftConst
  int rightId = -1;
  double leftConst = 0;
  double rightConst = 0;
  int condition = 4;  // 0 ">", 1 ">=", 2 "<", 3 "<="; 4 before the rule is set

  // Sets the rule from text such as "A>=B" (blanks are ignored). The operator is the first of
  // ">=", ">", "<=", "<" present; each side must be the exact name of a parameter of params or a
  // finite number, and at least one side a parameter. Throws TException kind 1 naming the line.
  void setFromText(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int lineNumber = 0);

  // True when the values of params obey the rule. Throws TException kind 0 for a rule without
  // a condition.
  bool isOkay(const MY_TArrayAsVector<TParameter>& params) const;

  // Estimation-file line reader (estimation/estimationFile.cpp): cuts the "//" comment and
  // removes the blanks of line; 0 when nothing is left, else sets the rule (setFromText) and
  // returns 1.
  [[nodiscard]] int read(my_string& line, const MY_TArrayAsVector<TParameter>& previous, int lineNumber);
};
