/*
 * Lexes equation and rule text. tokenizeEquation splits blank-free text into number, word and
 * operator tokens, and isSingleTerm and isCompleteEquation judge a piece by those tokens.
 * parseFiniteNumber and isValidParameterName share the number scanner. withoutBlanks, writtenSpan
 * and trimmedBlanks map between text as written and its blank-free form, so messages quote terms
 * as the user wrote them. commentStarts finds where trailing free text may begin.
 */
#include "estimation/equation.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/charClasses.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Scans an unsigned decimal number starting at pos: digits, an optional fraction and an optional
// exponent whose digits are all present. Returns the index after it, or -1 when no digit starts
// a number there.
int scanUnsignedNumber(const char* s, int pos) {
  // Digits of both the integer and fraction parts count, so ".5" and "5." are numbers but "."
  // alone returns -1. An exponent is consumed only with digits: "3e" returns the index of 'e',
  // "2e+4" the end.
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

// Blanks count as word characters, so the tokenizer needs text whose blanks were already removed.
bool isWordChar(char c) { return c != '\0' && !isEquationOperatorChar(c); }

double numberValue(const char* s, int begin, int end) {
  std::string piece(s + begin, s + end);
  return std::strtod(piece.c_str(), nullptr);
}

bool isTermToken(const TEquationToken& t) { return t.kind == EqTokenKind::number || t.kind == EqTokenKind::word; }

bool isBinaryOperator(EqTokenKind kind) {
  switch (kind) {
    case EqTokenKind::plus: case EqTokenKind::minus: case EqTokenKind::times: case EqTokenKind::divide:
    case EqTokenKind::minOp: case EqTokenKind::maxOp:
      return true;
    default:
      return false;
  }
}

bool isComparison(EqTokenKind kind) {
  return kind == EqTokenKind::less || kind == EqTokenKind::greater || kind == EqTokenKind::notEqual;
}

// A word of free text: it begins with neither a digit, a point nor an operator character, so it
// cannot continue a number, a name written with blanks in it ("10 000"), or an operation.
bool beginsFreeWord(char c) { return !isDigit(c) && c != '.' && !isEquationOperatorChar(c); }

constexpr int kMaxWrittenWords = 64;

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
    // A number followed by a name character is lexed as a word instead: "2N" is one word, "1e5x"
    // too.
    if (numberEnd > 0 && !isWordChar(s[numberEnd])) {
      tokens.push_back({EqTokenKind::number, p, numberEnd, numberValue(s, p, numberEnd)});
      expectTerm = false;
      p = numberEnd;
      continue;
    }
    if (isWordChar(c)) {
      int end = p;
      while (isWordChar(s[end])) ++end;
      // A number whose exponent lacks its digits ("1e+") keeps its sign, so that the term is
      // quoted as written; "2e-A", a name followed by an operation, stays as it reads.
      const int mantissaEnd = scanUnsignedNumber(s, p);
      // For "1e+" the word stops at '+', the mantissa "1" ends just before 'e', and '+' ends the
      // text, so the word becomes "1e+". In "2e-A" the character after '-' is a word character, so
      // "2e" stays a word followed by minus and A.
      if (mantissaEnd > 0 && end == mantissaEnd + 1 && (s[mantissaEnd] == 'e' || s[mantissaEnd] == 'E') &&
          (s[end] == '+' || s[end] == '-') && !isWordChar(s[end + 1])) {
        ++end;
      }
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
          // "<=" and ">=" become one invalid token, as do a lone '!' and a lone '='; conditions
          // inside equations allow only <, > and !=.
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
        // Only "%min%" and "%max%" are operators; other text between two '%' marks is invalid, and
        // a '%' with no closing mark makes the rest of the text one invalid token.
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
  // The whole text must be one optional sign plus an unsigned number: "1e" fails because scanning
  // stops at 'e'. A value that overflows, such as "1e999", is refused, and value is left unchanged
  // on every refusal.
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
  // A name that reads entirely as a number, such as "12" or "1e5", is refused; "12a" passes
  // because the scan stops before 'a'.
  return scanUnsignedNumber(name.c_str(), 0) != name.length();
}

std::string withoutBlanks(std::string_view text, std::vector<int>* from) {
  std::string kept;
  if (from) from->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isSeparator(text[i])) continue;
    kept += text[i];
    // from records, for each kept character, its index in text; writtenSpan uses it to map back.
    if (from) from->push_back(static_cast<int>(i));
  }
  return kept;
}

std::string writtenSpan(std::string_view written, int begin, int end) {
  std::vector<int> from;
  withoutBlanks(written, &from);
  // For written "10 000+A", blank-free positions 0 to 4 map to 0, 1, 3, 4 and 5, so begin 0 and
  // end 5 return "10 000". An empty or out-of-range span returns an empty string.
  if (begin < 0 || begin >= end || end > static_cast<int>(from.size())) return std::string();
  const std::size_t first = static_cast<std::size_t>(from[static_cast<std::size_t>(begin)]);
  const std::size_t last = static_cast<std::size_t>(from[static_cast<std::size_t>(end - 1)]);
  return std::string(written.substr(first, last + 1 - first));
}

std::string_view trimmedBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSeparator(text[begin])) ++begin;
  while (end > begin && isSeparator(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool isSingleTerm(const my_string& text) {
  const std::vector<TEquationToken> t = tokenizeEquation(text);
  return t.size() == 1 && isTermToken(t[0]);
}

bool isCompleteEquation(const my_string& text) {
  const std::vector<TEquationToken> t = tokenizeEquation(text);
  const std::size_t n = t.size();
  // A function call is word, '(', term, ')'; the function name is not checked here.
  if (n >= 2 && t[0].kind == EqTokenKind::word && t[1].kind == EqTokenKind::openParen) {
    return n == 4 && isTermToken(t[2]) && t[3].kind == EqTokenKind::closeParen;
  }
  // Seven tokens with '?' fourth can only be the conditional shape; any other length must be a
  // binary operation.
  if (n == 7 && t[3].kind == EqTokenKind::question) {
    return isTermToken(t[0]) && isComparison(t[1].kind) && isTermToken(t[2]) && isTermToken(t[4]) &&
           t[5].kind == EqTokenKind::colon && isTermToken(t[6]);
  }
  return n == 3 && isTermToken(t[0]) && isBinaryOperator(t[1].kind) && isTermToken(t[2]);
}

std::vector<std::size_t> commentStarts(std::string_view text, bool (*complete)(const my_string&)) {
  std::vector<std::size_t> starts;
  std::string before;  // the words so far, blanks removed
  std::size_t p = 0;
  // Only the first 64 words are inspected. For "1000 E1 years" with isSingleTerm, "1000" reads
  // before E1 and "1000E1" (a number) reads before years, so both start offsets are returned, the
  // shorter cut first.
  for (int words = 0; words < kMaxWrittenWords; ++words) {
    while (p < text.size() && isSeparator(text[p])) ++p;
    if (p == text.size()) break;
    // No start is recorded before the first word, so the part before a cut is never empty.
    if (words > 0 && beginsFreeWord(text[p]) && complete(my_string(before.c_str()))) starts.push_back(p);
    while (p < text.size() && !isSeparator(text[p])) before += text[p++];
  }
  return starts;
}
