#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/my_string.h"

// Operation of a complex parameter's equation, fixed when the equation is parsed.
enum class EquationOp : int {
  none,
  add,          // L + R
  multiply,     // L * R
  divide,       // L / R
  log10,        // log10(R)
  ln,           // log(R)
  pow10,        // pow10(R)
  exp,          // exp(R)
  abs,          // abs(R)
  min,          // L %min% R
  max,          // L %max% R
  conditional,  // L cmp R ? T : F
  subtract      // L - R
};

enum class EqTokenKind : int {
  number,
  word,
  plus,
  minus,
  times,
  divide,
  minOp,       // "%min%"
  maxOp,       // "%max%"
  openParen,
  closeParen,
  question,
  colon,
  less,
  greater,
  notEqual,    // "!="
  invalid      // any other use of '%', '!', '=' (and "<=", ">=")
};

// One token of an equation: its kind and its place in the text.
struct TEquationToken {
  EqTokenKind kind;
  int begin;      // first character
  int end;        // one past the last
  double number;  // value of a number token (infinite when the text overflows a double)
};

// Splits an equation (blanks already removed) into tokens. A number is digits with an optional
// fraction and exponent ("1e+05"); it carries a sign only where a term is expected (at the start,
// after an operator, '(', '?', ':' or a comparison), so "A*-1" is A times -1 while "A-1" is a
// subtraction. A number followed directly by name characters is a word ("2N"). A word is a run
// of characters that are not operator characters.
std::vector<TEquationToken> tokenizeEquation(const my_string& text);

// True for the characters that end a word: + - * / % ( ) ? : < > ! =
bool isEquationOperatorChar(char c);

// Reads the whole text as a finite decimal number (optional sign, fraction and exponent). False
// for anything else: trailing characters, "inf", "nan", hexadecimal forms, overflow.
bool parseFiniteNumber(const char* text, double& value);

// True when name can be referred to in equations and rules: not empty, no blank and no operator
// character, and not readable as a number.
bool isValidParameterName(const my_string& name);

// ---- Written text ------------------------------------------------------------------------------
// Equations and rule terms are read with their blanks (blank, tab, carriage return) removed, so
// that "10 000" is 10000; messages quote them as written.

// text without its blanks; `from`, when given, receives for each character kept its offset in text.
std::string withoutBlanks(std::string_view text, std::vector<int>* from = nullptr);
// The written text of the characters [begin, end) of withoutBlanks(written): from the first to
// the last of them, the blanks between them included.
std::string writtenSpan(std::string_view written, int begin, int end);
// text without the blanks at its two ends.
std::string_view trimmedBlanks(std::string_view text);

// True when text (blanks removed) is one term: a number or a word.
bool isSingleTerm(const my_string& text);
// True when text (blanks removed) has the shape of one whole operation: L op R, f(R) or
// L cmp R ? T : F, each term a number or a word (names are not resolved).
bool isCompleteEquation(const my_string& text);

// Where a comment may begin in text, a rule's term or an equation followed by free words: the
// offsets, in increasing order, of the words after the first that begin with neither a digit, a
// point nor an operator character ("generations", "hide", "#2"), when the words before them,
// blanks removed, are complete by `complete`. Words from the 64th on are not looked at: a term or
// an equation spans fewer, and the reading of a long line stays linear.
std::vector<std::size_t> commentStarts(std::string_view text, bool (*complete)(const my_string&));
