#pragma once

#include <iosfwd>

#include "estimation/equation.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

class GlobalRandom;

// One parameter of a demographic model: a simple parameter with a uniform or log-uniform prior
// between min and max, or a complex parameter computed from earlier parameters and numbers by a
// one-operation equation. Integer parameters hold whole values within the 32-bit range.
// Copies are deep (every member copies itself).
class TParameter {
public:
  my_string name;       // as written in the estimation file; also the text replaced in templates
  my_string lowerName;  // lower-case copy of name
  int leftId = -1;      // index of the left operand's parameter; -1: the constant leftConst
  int rightId = -1;     // the same for the right operand (a function's argument)
  double leftConst = 0;
  double rightConst = 0;
  int distrType = 0;  // prior: 0 uniform, 1 log-uniform
  double min = 0;
  double max = 1.0;
  double searchMin = 0;  // search interval of the likelihood maximisation
  double searchMax = 1.0;
  bool condIsLess = false;      // conditional equation with "<"
  bool condIsNotEqual = false;  // conditional equation with "!=" (neither flag: ">")
  int trueId = -1;              // value taken when the condition holds; -1: trueConst
  int falseId = -1;             // value taken otherwise; -1: falseConst
  double trueConst = 0;
  double falseConst = 0;
  double value = 0;
  double range = 0;  // max - min; log10(max) - log10(min) for a log-uniform prior
  double searchWidth = 0;
  int isInt = 0;         // 1: integer parameter
  bool output = false;   // written to the parameter tables; false for a hidden parameter
  bool bounded = false;  // the search interval is never widened beyond max
  bool isComplex = false;
  my_string equation;         // without blanks
  bool dissected = false;     // the equation has been parsed into the operand fields
  bool involvesParam = false;  // an operand (for a conditional: a side of the condition) is a parameter
  bool hasRuleMin = false;
  bool hasRuleMax = false;
  double ruleMin = 0;  // search bounds derived from the rules
  double ruleMax = 0;
  EquationOp operation = EquationOp::none;  // set with the operand fields

  // ---- Set-up in code; the estimation-file reader uses the same calls -------------------------
  // Each throws TException kind 1 with a message ending in " on line N" when lineNumber > 0.

  // A simple parameter. max < min are exchanged. Refused: a name that cannot be referred to
  // (isValidParameterName), non-finite bounds, a log-uniform prior with min <= 0, an integer
  // prior beyond the 32-bit range, isInt other than 0 or 1, distrType other than 0 or 1.
  void setSimple(int integer, const my_string& parName, int priorType, double priorMin, double priorMax,
                 bool isOutput, bool isBounded, int lineNumber = 0);
  // A complex parameter whose equation (blanks are removed) is parsed at once against the
  // parameters of previous; refused as setSimple, and for an equation that dissectEquation
  // refuses or that involves no parameter. Messages quote the equation as equationText writes it.
  void setComplex(int integer, const my_string& parName, const my_string& equationText, bool isOutput,
                  const MY_TArrayAsVector<TParameter>& previous, int lineNumber = 0);

  // ---- Equations -------------------------------------------------------------------------------

  // Parses equation into the operand fields. Exactly one operation is accepted: L+R, L-R, L*R,
  // L/R, L%min%R, L%max%R, log10(R), log(R), pow10(R), exp(R), abs(R), or C?T:F with the
  // condition C one of L<R, L>R, L!=R. Each term is the exact name of a parameter of params
  // (only those before this parameter when it lives in params) or a finite number. Throws
  // TException kind 1. written, when it is the equation with blanks, is the text messages quote.
  void dissectEquation(const MY_TArrayAsVector<TParameter>& params, int lineNumber = 0,
                       const my_string& written = my_string());
  // Parses when not yet dissected (may throw as dissectEquation), evaluates and stores the result
  // in value (truncated toward zero for an integer parameter); returns value. A result that is not
  // finite, or beyond the 32-bit range for an integer parameter, leaves value unchanged and
  // returns NaN. An empty equation or a simple parameter: message, returns 0.
  double calcEquation(const MY_TArrayAsVector<TParameter>& params);

  // ---- Values ----------------------------------------------------------------------------------

  // One prior draw (no deviate when min equals max); an integer parameter takes the whole value
  // at or below the drawn one.
  void generateRandomValue(GlobalRandom& rng);
  // Stores v, clamped to the 32-bit range and truncated toward zero for an integer parameter.
  void setValue(double v);
  // v clamped to the 32-bit range for an integer parameter; v itself otherwise.
  double clampToIntRange(double v) const;
  // The value truncated toward zero and clamped to the 32-bit range (0 for NaN).
  int intValue() const;
  // "%i" of intValue() for an integer parameter, "%.8e" of the value otherwise.
  my_string valueText() const;
  // Restricts the rule bounds to [c, ...] / [..., c], keeping the tightest bound met so far. A
  // lower bound below searchMin, or an upper bound above searchMax of a bounded parameter, is
  // not in force.
  void tightenRuleMin(double c);
  void tightenRuleMax(double c);

  // One line of the model listing (no end of line).
  void write(std::ostream& os) const;

  // ---- Estimation-file line readers (estimation/estimationFile.cpp) ----------------------------
  // Text from "//" on is a comment. Each returns 0 for a line without content, 1 when this
  // parameter was set from it; a malformed line throws TException kind 1 naming lineNumber.

  // "isInt name prior min max [output] [hide] [bounded]": isInt 0 or 1, a prior word with "unif"
  // (log-uniform when it also holds "log"), finite min and max. Hidden only with "hide" and
  // without "output".
  [[nodiscard]] int readSimpleParameter(const my_string& line, int lineNumber);
  // "isInt name = equation [output|hide] [comment]": the equation (blanks removed) is parsed
  // against previous. It is the rest of the line less its last output/hide words; when that does
  // not read, it ends before the free words after a whole operation (commentStarts), the first
  // output, hide or bounded word at the latest, and output/hide count among those words
  // ("0 RESIZE = NANC / NPOP1 hide relative size"; bounded is refused). Leaves in line the line
  // without its comment, output/hide words and repeated blanks.
  [[nodiscard]] int readComplexParameter(my_string& line, const MY_TArrayAsVector<TParameter>& previous, int lineNumber);
};

// Index of the first parameter among the first numToSearch of params (all when negative) whose
// name is exactly text; -1 when none.
int getParamId(const my_string& text, const MY_TArrayAsVector<TParameter>& params, int numToSearch = -1);

// The value: an integer parameter as its integer, a real one in scientific notation. No caller in
// the program (dormant/TSampleParameters_dormant.cpp); the live path is TParameter::valueText.
std::ostream& operator<<(std::ostream& os, const TParameter& p);

// message, followed by " on line N" when lineNumber > 0.
my_string withLineNumber(const my_string& message, int lineNumber);
