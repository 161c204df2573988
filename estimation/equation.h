#pragma once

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
