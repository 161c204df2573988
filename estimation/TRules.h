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

  // Sets the rule from text such as "A>=B". The operator is the first '<' or '>', with an '='
  // after it; each side, its blanks removed ("10 000" is 10000), must be the exact name of a
  // parameter of params or a finite number, and at least one side a parameter. A comment may
  // follow the right term: from a word that begins with neither a digit, a point nor an operator
  // character ("TDIV < 5000 generations"), when the whole rest does not read as one term.
  // Throws TException kind 1 naming the line and, for a term that does not read, the term as
  // written.
  void setFromText(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int lineNumber = 0);

  // True when the values of params obey the rule. Throws TException kind 0 for a rule without
  // a condition.
  bool isOkay(const MY_TArrayAsVector<TParameter>& params) const;

  // Estimation-file line reader (estimation/estimationFile.cpp): cuts the "//" comment; 0 when
  // nothing but blanks is left, else sets the rule (setFromText), leaves in line the rule without
  // blanks and comment ("A>=B") and returns 1.
  [[nodiscard]] int read(my_string& line, const MY_TArrayAsVector<TParameter>& previous, int lineNumber);
};
