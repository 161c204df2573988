/*
 * Implements my_string as an owned heap buffer with a length and a capacity that keeps room for
 * the closing NUL. Growth goes through reserve, and assign and append rewrite the NUL after each
 * change. The stream readers empty the string and add one character at a time through operator+=,
 * whose growth keeps long lines linear in cost. The cleaning functions compact the text in place,
 * with a write index trailing the read index.
 */
#include "foundation/my_string.h"

#include "foundation/charClasses.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <utility>

namespace {

const int defaultCapacity = 10;
const int growthIncrement = 100;

}  // namespace

// The default string allocates too, so text is never null even when empty.
my_string::my_string() : text(new char[defaultCapacity]), len(0), capacity(defaultCapacity) {
  text[0] = '\0';
}

my_string::my_string(const char* s) : text(nullptr), len(0), capacity(0) {
  size_t n = s ? std::strlen(s) : 0;
  // n + 2 must fit an int: the capacity holds the text, its NUL and a spare byte.
  if (n > static_cast<size_t>(INT_MAX - 2)) throw std::bad_alloc();
  capacity = static_cast<int>(n) + 2;
  text = new char[capacity];
  if (n) std::memcpy(text, s, n);
  text[n] = '\0';
  len = static_cast<int>(n);
}

// The copy allocates len + 2 whatever the other's capacity; copying len + 1 bytes brings the NUL
// along.
my_string::my_string(const my_string& other) : text(new char[other.len + 2]), len(other.len), capacity(other.len + 2) {
  std::memcpy(text, other.text, static_cast<size_t>(len) + 1);
}

my_string::~my_string() { delete[] text; }

void my_string::reserve(long long needed) {
  if (needed <= capacity) return;
  // A size beyond INT_MAX cannot be stored in capacity and fails as an allocation would; the old
  // buffer is freed only after the new one is filled, so a throw leaves the string unchanged.
  if (needed > INT_MAX) throw std::bad_alloc();
  int newCapacity = static_cast<int>(needed);
  char* fresh = new char[newCapacity];
  std::memcpy(fresh, text, static_cast<size_t>(len) + 1);
  delete[] text;
  text = fresh;
  capacity = newCapacity;
}

void my_string::assign(const char* s, int n) {
  if (s == text) return;
  reserve(static_cast<long long>(n) + 2);
  // memmove rather than memcpy because s may point into this buffer at another offset.
  std::memmove(text, s, static_cast<size_t>(n));
  text[n] = '\0';
  len = n;
}

void my_string::append(const char* s, int n) {
  if (n <= 0) return;
  // Summed in long long so that a total beyond INT_MAX reaches reserve and throws instead of
  // wrapping.
  long long total = static_cast<long long>(len) + n;
  if (s >= text && s < text + capacity) {
    // Appending part of itself: the buffer may move, so keep the offset.
    long long offset = s - text;
    reserve(total + 2);
    std::memmove(text + len, text + offset, static_cast<size_t>(n));
  } else {
    reserve(total + 2);
    std::memcpy(text + len, s, static_cast<size_t>(n));
  }
  len = static_cast<int>(total);
  text[len] = '\0';
}

my_string& my_string::operator=(const my_string& other) {
  if (this != &other) assign(other.text, other.len);
  return *this;
}

my_string& my_string::operator=(my_string&& other) noexcept {
  // other receives this string's old buffer and releases it in its destructor.
  std::swap(text, other.text);
  std::swap(len, other.len);
  std::swap(capacity, other.capacity);
  return *this;
}

my_string& my_string::operator=(const char* s) {
  if (!s) s = "";
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(INT_MAX - 2)) throw std::bad_alloc();
  assign(s, static_cast<int>(n));
  return *this;
}

my_string& my_string::operator+=(const char* s) {
  if (!s) return *this;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(INT_MAX - 2)) throw std::bad_alloc();
  append(s, static_cast<int>(n));
  return *this;
}

my_string& my_string::operator+=(char c) {
  if (c == '\0') return *this;
  if (len + 2 > capacity) {
    // Grow by at least the increment, and geometrically for long texts read char by char.
    long long wanted = static_cast<long long>(len) + 1 + growthIncrement;
    long long geometric = static_cast<long long>(capacity) + capacity / 2;
    reserve(wanted > geometric ? wanted : geometric);
  }
  text[len++] = c;
  text[len] = '\0';
  return *this;
}

my_string operator+(const my_string& a, const my_string& b) {
  my_string result;
  // One reservation up front so that neither append reallocates.
  result.reserve(static_cast<long long>(a.len) + b.len + 2);
  result.append(a.text, a.len);
  result.append(b.text, b.len);
  return result;
}

my_string operator+(const my_string& a, const char* b) {
  my_string result;
  size_t n = b ? std::strlen(b) : 0;
  if (n > static_cast<size_t>(INT_MAX - 2)) throw std::bad_alloc();
  result.reserve(static_cast<long long>(a.len) + static_cast<long long>(n) + 2);
  result.append(a.text, a.len);
  if (n) result.append(b, static_cast<int>(n));
  return result;
}

bool my_string::operator==(const my_string& other) const {
  // Lengths are compared first, so memcmp only needs the len bytes before the NUL.
  return len == other.len && std::memcmp(text, other.text, static_cast<size_t>(len)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Stream readers

int my_string::read_line(std::istream& is) {
  // Emptied before reading so that a stream already at its end yields 0 and an empty string; "abc"
  // with no newline yields "abc" and 0.
  len = 0;
  text[0] = '\0';
  char c;
  do {
    if (!is.get(c)) return 0;
  } while (isBlankOrTab(c));
  for (;;) {
    if (c == '\n' || c == '\0' || isByteFF(c)) return 1;
    *this += c;
    if (!is.get(c)) return 0;
  }
}

void my_string::read_to_separator(std::istream& is, bool skipLeading) {
  len = 0;
  text[0] = '\0';
  char c;
  // The character that ends the token is consumed by get, not put back.
  if (!is.get(c)) return;
  if (skipLeading) {
    while (isBlankOrTab(c)) {
      if (!is.get(c)) return;
    }
  }
  while (!(isBlankOrTab(c) || c == '\n' || c == '\r' || c == '\0' || isByteFF(c))) {
    *this += c;
    if (!is.get(c)) return;
  }
}

std::ostream& operator<<(std::ostream& os, const my_string& s) {
  os.write(s.text, s.len);
  return os;
}

// ---------------------------------------------------------------------------------------------
// Search

int my_string::find(const char* needle, int needleLen, int from) const {
  if (needleLen <= 0 || needleLen > len) return -1;
  // A negative from starts at 0; the bound keeps memcmp inside the text, e.g. len 5 and a 2-byte
  // needle try i = 0 to 3.
  for (int i = from < 0 ? 0 : from; i <= len - needleLen; ++i) {
    if (std::memcmp(text + i, needle, static_cast<size_t>(needleLen)) == 0) return i;
  }
  return -1;
}

int my_string::contains(const char* needle) const {
  if (!needle) return 0;
  size_t n = std::strlen(needle);
  if (n > static_cast<size_t>(len)) return 0;
  return find(needle, static_cast<int>(n), 0) >= 0 ? 1 : 0;
}


// ---------------------------------------------------------------------------------------------
// Cleaning

void my_string::remove_blanks() {
  int j = 0;
  for (int i = 0; i < len; ++i) {
    // j never passes i, so each kept byte moves left over the dropped ones in a single pass.
    if (!isSeparator(text[i])) text[j++] = text[i];
  }
  len = j;
  text[len] = '\0';
}

void my_string::remove_repeated_seperators() {
  int j = 0;
  for (int i = 0; i < len; ++i) {
    // text[i - 1] still holds the original previous byte because writes land at j ≤ i - 1; "a \t
    // b" becomes "a b".
    if (isSeparator(text[i]) && i > 0 && isSeparator(text[i - 1])) continue;
    text[j++] = text[i];
  }
  len = j;
  text[len] = '\0';
}

void my_string::remove_trailing_blanks() {
  while (len > 0 && isBlankOrTab(text[len - 1])) --len;
  text[len] = '\0';
}

void my_string::remove_comments() {
  // The cut applies to the first "//" anywhere in the line, quoted text included.
  int at = find("//", 2, 0);
  if (at >= 0) {
    len = at;
    text[len] = '\0';
  }
}

void my_string::remove(int pos, int n) {
  if (n < 1 || pos < 0 || pos >= len) return;
  // A count reaching the end truncates at pos: "abcdef" with (2, 10) gives "ab", with (1, 2) gives
  // "adef".
  if (n >= len - pos) {
    len = pos;
  } else {
    std::memmove(text + pos, text + pos + n, static_cast<size_t>(len - pos - n));
    len -= n;
  }
  text[len] = '\0';
}

void my_string::Lower() {
  for (int i = 0; i < len; ++i) {
    // Only ASCII letters change; other bytes, UTF-8 included, are left as they are.
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
}

void my_string::to_lower() { Lower(); }

namespace {
// Index just after the last '/' or '\', 0 when there is none.
int fileNameStart(const char* text, int len) {
  for (int i = len - 1; i >= 0; --i) {
    if (text[i] == '/' || text[i] == '\\') return i + 1;
  }
  return 0;
}
}  // namespace

void my_string::remove_path() {
  int start = fileNameStart(text, len);
  if (start == 0) return;
  // len - start + 1 bytes carry the NUL along: "../d/run.par" starts at 5 and gives "run.par".
  std::memmove(text, text + start, static_cast<size_t>(len - start) + 1);
  len -= start;
}

void my_string::remove_extension() {
  // Only the file name after the last separator has an extension: "./run" and "../d/run.par"
  // keep their directories.
  int nameStart = fileNameStart(text, len);
  int dot = -1;
  for (int i = len - 1; i >= nameStart; --i) {
    if (text[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot < 0) return;
  // The name is cut at the first occurrence of the extension text ("a.x.x" gives "a").
  int at = find(text + dot, len - dot, nameStart);
  len = at;
  text[len] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Extraction

my_string my_string::slice(int from, int to) const {
  my_string result;
  // No bounds check here; callers pass a range inside the text.
  result.assign(text + from, to - from);
  return result;
}

my_string my_string::extract_between(int a, int b) const {
  if (a < 0) a = 0;
  // Example: len 5 with (2, 9) gives slice(2, 5), three characters; (-1, 3) gives [0, 3); a ≥ b
  // gives the empty string.
  if (a >= b || a >= len) return my_string();
  return slice(a, b < len ? b : len);
}
