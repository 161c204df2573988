// The functions of my_string that the program does not call: kept for completeness of the string
// class, tested on their own.

#include <cstdio>
#include <cstring>
#include <istream>

#include "foundation/charClasses.h"
#include "foundation/my_string.h"

// A nul character gives an empty string rather than a string of length 1.
my_string& my_string::operator=(const char& c) {
  char one[2] = {c, '\0'};
  assign(one, c ? 1 : 0);
  return *this;
}

my_string& my_string::operator=(int value) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", value);
  assign(digits, n);
  return *this;
}

void my_string::setFromNumber(const char* format, double value) {
  // Sized by a first call: "%f" of a large value is hundreds of characters long.
  int n = std::snprintf(nullptr, 0, format, value);
  // A negative length from a format error is treated as 0, giving an empty string.
  if (n < 0) n = 0;
  // Room for n characters and the terminating nul; the second call then writes exactly n
  // characters.
  reserve(static_cast<long long>(n) + 2);
  std::snprintf(text, static_cast<size_t>(n) + 1, format, value);
  len = n;
}

my_string& my_string::operator=(float value) {
  // "%f" prints six decimals, so 1.5 becomes "1.500000".
  setFromNumber("%f", static_cast<double>(value));
  return *this;
}

my_string& my_string::operator=(double value) {
  setFromNumber("%f", value);
  return *this;
}

my_string& my_string::operator+=(const my_string& other) {
  append(other.text, other.len);
  return *this;
}

// A null pointer compares as the empty string.
bool my_string::operator==(const char* s) const { return std::strcmp(text, s ? s : "") == 0; }

// Reads up to a newline, a nul, a 0xFF byte or the end of the stream; the stopping character is
// consumed and not stored.
void my_string::read_to_delim(std::istream& is) {
  len = 0;
  text[0] = '\0';
  char c;
  while (is.get(c) && c != '\n' && c != '\0' && !isByteFF(c)) *this += c;
}

void my_string::read_to_delim(std::istream& is, char delim) {
  len = 0;
  text[0] = '\0';
  char c;
  while (is.get(c) && c != delim && c != '\n' && c != '\0' && !isByteFF(c)) *this += c;
}

// Leading blanks, tabs and newlines are skipped. A blank, tab, nul or 0xFF byte ends the token and
// is consumed; a newline ends it and is put back, so the next read sees the end of the line.
void my_string::read_token(std::istream& is) {
  len = 0;
  text[0] = '\0';
  char c;
  do {
    if (!is.get(c)) return;
  } while (isBlankOrTab(c) || c == '\n');
  for (;;) {
    if (c == '\n') {
      is.unget();
      return;
    }
    if (isBlankOrTab(c) || c == '\0' || isByteFF(c)) return;
    *this += c;
    if (!is.get(c)) return;
  }
}

// Only blanks and tabs are skipped, so at a line end the result is empty and the newline is put
// back. Within a token only a space, nul, 0xFF byte or newline ends it.
std::istream& operator>>(std::istream& is, my_string& s) {
  s.len = 0;
  s.text[0] = '\0';
  char c;
  do {
    if (!is.get(c)) return is;
  } while (isBlankOrTab(c));
  for (;;) {
    if (c == '\n') {
      is.unget();
      return is;
    }
    if (c == ' ' || c == '\0' || isByteFF(c)) return is;
    s += c;
    if (!is.get(c)) return is;
  }
}

int my_string::contains(const my_string& needle) const { return find(needle.text, needle.len, 0) >= 0 ? 1 : 0; }

int my_string::contains(char c) const { return find(&c, 1, 0) >= 0 ? 1 : 0; }

int my_string::find_first_of(const char& c) const { return find(&c, 1, 0); }

int my_string::find_first_of(const char& c, int start) const {
  // A start past the end gives -1 without searching.
  if (start > len) return -1;
  return find(&c, 1, start);
}

// Changes only the ASCII letters a to z.
void my_string::Upper() {
  for (int i = 0; i < len; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

void my_string::to_upper() { Upper(); }

// Without c the whole string is returned; "a=b=c" with '=' gives "b=c".
my_string my_string::extract_after(char c) const {
  int at = find(&c, 1, 0);
  if (at < 0) return *this;
  return slice(at + 1, len);
}

my_string my_string::extract_before(char c) const {
  int at = find(&c, 1, 0);
  if (at < 0) return *this;
  return slice(0, at);
}

my_string my_string::extract_before_doubleSlash() const {
  int at = find("//", 2, 0);
  if (at < 0) return *this;
  return slice(0, at);
}

// Leading runs of c are skipped, the token runs up to the next c, and the string loses everything
// before that c, which stays. "  ab cd" with ' ' gives "ab" and leaves " cd".
my_string my_string::extract_sub_str(char c) {
  int start = 0;
  while (start < len && text[start] == c) ++start;
  int end = start;
  while (end < len && text[end] != c) ++end;
  my_string token = slice(start, end);
  remove(0, end);
  return token;
}

// Reverses in place by swapping from both ends; a null pointer is ignored.
void my_strrev(char* s) {
  if (!s) return;
  size_t n = std::strlen(s);
  for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
    char t = s[i];
    s[i] = s[j - 1];
    s[j - 1] = t;
  }
}

int my_string::rfind(const my_string& needle) const { return find(needle.text, needle.len, 0); }

// A position out of range returns the whole string; otherwise the text after pos.
my_string my_string::extract_after(int pos) const {
  if (pos < 0 || pos >= len) return *this;
  return slice(pos + 1, len);
}

// Returns the first n characters, or the whole string when n is out of range.
my_string my_string::extract_before(int n) const {
  if (n < 0 || n >= len) return *this;
  return slice(0, n);
}
