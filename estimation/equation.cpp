#include "estimation/equation.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Scans an unsigned decimal number starting at pos: digits, an optional fraction and an optional
// exponent whose digits are all present. Returns the index after it, or -1 when no digit starts
// a number there.
int scanUnsignedNumber(const char* s, int pos) {
  int p = pos;
  int digits = 0;
  while (isDigit(s[p])) ++p, ++digits;
  if (s[p] == '.') {
    ++p;
    while (isDigit(s[p])) ++p, ++digits;
  }
  if (digits == 0) return -1;
  if (s[p] == 'e' || s[p] == 'E') {
    int q = p + 1;
    if (s[q] == '+' || s[q] == '-') ++q;
    if (isDigit(s[q])) {
      while (isDigit(s[q])) ++q;
      p = q;
    }
  }
  return p;
}

bool isWordChar(char c) { return c != '\0' && !isEquationOperatorChar(c); }

double numberValue(const char* s, int begin, int end) {
  std::string piece(s + begin, s + end);
  return std::strtod(piece.c_str(), nullptr);
}

}  // namespace

bool isEquationOperatorChar(char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '%': case '(': case ')':
    case '?': case ':': case '<': case '>': case '!': case '=':
      return true;
    default:
      return false;
  }
}

std::vector<TEquationToken> tokenizeEquation(const my_string& text) {
  std::vector<TEquationToken> tokens;
  const char* s = text.c_str();
  const int n = text.length();
  bool expectTerm = true;
  int p = 0;
  auto push = [&](EqTokenKind kind, int begin, int end, bool termNext) {
    tokens.push_back({kind, begin, end, 0.0});
    expectTerm = termNext;
    p = end;
  };
  while (p < n) {
    const char c = s[p];
    // A number, signed where a term is expected; followed by name characters it is a word.
    int numberStart = (expectTerm && (c == '+' || c == '-')) ? p + 1 : p;
    int numberEnd = scanUnsignedNumber(s, numberStart);
    if (numberEnd > 0 && !isWordChar(s[numberEnd])) {
      tokens.push_back({EqTokenKind::number, p, numberEnd, numberValue(s, p, numberEnd)});
      expectTerm = false;
      p = numberEnd;
      continue;
    }
    if (isWordChar(c)) {
      int end = p;
      while (isWordChar(s[end])) ++end;
      push(EqTokenKind::word, p, end, false);
      continue;
    }
    switch (c) {
      case '+': push(EqTokenKind::plus, p, p + 1, true); break;
      case '-': push(EqTokenKind::minus, p, p + 1, true); break;
      case '*': push(EqTokenKind::times, p, p + 1, true); break;
      case '/': push(EqTokenKind::divide, p, p + 1, true); break;
      case '(': push(EqTokenKind::openParen, p, p + 1, true); break;
      case ')': push(EqTokenKind::closeParen, p, p + 1, false); break;
      case '?': push(EqTokenKind::question, p, p + 1, true); break;
      case ':': push(EqTokenKind::colon, p, p + 1, true); break;
      case '<':
      case '>':
        if (s[p + 1] == '=') {
          push(EqTokenKind::invalid, p, p + 2, true);
        } else {
          push(c == '<' ? EqTokenKind::less : EqTokenKind::greater, p, p + 1, true);
        }
        break;
      case '!':
        push(s[p + 1] == '=' ? EqTokenKind::notEqual : EqTokenKind::invalid, p, s[p + 1] == '=' ? p + 2 : p + 1,
             true);
        break;
      case '%': {
        int close = p + 1;
        while (close < n && s[close] != '%') ++close;
        if (close < n) {
          std::string inner(s + p + 1, s + close);
          EqTokenKind kind = inner == "min" ? EqTokenKind::minOp
                             : inner == "max" ? EqTokenKind::maxOp
                                              : EqTokenKind::invalid;
          push(kind, p, close + 1, true);
        } else {
          push(EqTokenKind::invalid, p, n, true);
        }
        break;
      }
      default:  // '='
        push(EqTokenKind::invalid, p, p + 1, true);
        break;
    }
  }
  return tokens;
}

bool parseFiniteNumber(const char* text, double& value) {
  int start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  int end = scanUnsignedNumber(text, start);
  if (end < 0 || text[end] != '\0') return false;
  double v = std::strtod(text, nullptr);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool isValidParameterName(const my_string& name) {
  if (name.is_null()) return false;
  for (int i = 0; i < name.length(); ++i) {
    char c = name[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || isEquationOperatorChar(c)) return false;
  }
  return scanUnsignedNumber(name.c_str(), 0) != name.length();
}
