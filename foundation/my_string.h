#pragma once

#include <iosfwd>

// Growable byte string used for names, tokens, lines and messages. The text is always
// NUL-terminated and owned by the string; its length has no cap. The stream readers take one
// character at a time and are the basis of every text-file parser of the program.
class my_string {
public:
  my_string();
  my_string(const char* s);  // null gives the empty string
  my_string(const my_string& other);
  ~my_string();

  my_string& operator=(const my_string& other);
  my_string& operator=(my_string&& other) noexcept;  // swaps buffers; both stay valid
  my_string& operator=(const char* s);

  my_string& operator+=(const char* s);
  my_string& operator+=(char c);  // '\0' is ignored: the text never holds a NUL

  friend my_string operator+(const my_string& a, const my_string& b);
  friend my_string operator+(const my_string& a, const char* b);

  // Text as a C string, valid until the string is next changed; never null.
  const char* c_str() const { return text; }
  int length() const { return len; }
  bool is_null() const { return len == 0; }
  // No bounds check: i must be in [0, length()].
  char& operator[](int i) { return text[i]; }
  char operator[](int i) const { return text[i]; }

  bool operator==(const my_string& other) const;

  // Stream readers. Each empties the string first. End of input is the stream in its failed or
  // bad state after a read; a reader never loops on a stream that has ended.
  // Skips leading blanks and tabs; stops at a newline, byte 0xFF or NUL (none stored) and returns
  // 1, or at the end of input and returns 0 (what was read stays). A '\r' before '\n' is kept.
  int read_line(std::istream& is);
  // Skips blanks and tabs when skipLeading; stops at (and consumes) blank, tab, '\n', '\r', NUL,
  // 0xFF or the end of input.
  void read_to_separator(std::istream& is, bool skipLeading);
  friend std::ostream& operator<<(std::ostream& os, const my_string& s);

  // Search (case-sensitive). An empty needle or one longer than the text is never found.
  int contains(const char* needle) const;

  // In-place cleaning.
  void remove_blanks();               // every blank, tab and '\r'
  void remove_repeated_seperators();  // each run of blanks/tabs/'\r' reduced to its first char
  void remove_trailing_blanks();      // blanks and tabs at the end ('\r' stops the removal)
  void remove_comments();             // cut at the first "//"
  void remove(int pos, int n);        // delete n chars from pos; out-of-range: no change
  void Lower();
  void to_lower();
  void remove_path();       // keep what follows the last '/' or '\'
  void remove_extension();  // cut the file-name part at the first occurrence of its extension

  // Extraction: new strings, this one unchanged (except extract_sub_str).
  my_string extract_between(int a, int b) const;

  // ---- No caller in the program (dormant/my_string_dormant.cpp) ----
  // The live paths: assignment and += of C strings, == of my_strings, read_line and
  // read_to_separator, contains(const char*), extract_between, remove_comments.
  // Index of the FIRST occurrence of needle, -1 when absent.
  int rfind(const my_string& needle) const;
  my_string extract_after(int pos) const;  // after index pos (all of it when pos is outside)
  my_string extract_before(int n) const;   // the first n characters (all of it when n is outside)
  my_string& operator=(const char& c);  // one-character string ('\0' gives the empty string)
  my_string& operator=(int value);      // "%d"
  my_string& operator=(float value);    // "%f"
  my_string& operator=(double value);   // "%f"
  my_string& operator+=(const my_string& other);
  bool operator==(const char* s) const;
  // The rest of the line as it is: stops at '\n' (consumed, not stored), NUL, 0xFF or the end.
  void read_to_delim(std::istream& is);
  // As above, also stopping at delim (consumed, not stored).
  void read_to_delim(std::istream& is, char delim);
  // Skips blanks, tabs and newlines; stops at a blank or tab (consumed) or a newline (put back).
  void read_token(std::istream& is);
  // One word: skips blanks and tabs; stops at a blank (consumed), a newline (put back), 0xFF,
  // NUL or the end of input. Tabs and '\r' inside a word are kept.
  friend std::istream& operator>>(std::istream& is, my_string& s);
  int contains(const my_string& needle) const;
  int contains(char c) const;
  // Index of the first occurrence of c (at or after start); -1 when absent or start is beyond
  // the text.
  int find_first_of(const char& c) const;
  int find_first_of(const char& c, int start) const;
  void Upper();
  void to_upper();
  my_string extract_after(char c) const;   // after the first c (all of it without c)
  my_string extract_before(char c) const;  // before the first c (all of it without c)
  my_string extract_before_doubleSlash() const;
  // Skips leading c's, returns the token up to the next c, and removes both from this string.
  my_string extract_sub_str(char c);

private:
  char* text;  // owned, never null
  int len;
  int capacity;  // bytes allocated for text

  // Makes room for at least needed bytes (text and NUL), keeping the text.
  void reserve(long long needed);
  void assign(const char* s, int n);
  void append(const char* s, int n);
  void setFromNumber(const char* format, double value);
  my_string slice(int from, int to) const;  // characters [from, to)
  int find(const char* needle, int needleLen, int from) const;
};

// Reverses a NUL-terminated C string in place (null is left alone). No caller in the program
// (dormant/my_string_dormant.cpp).
void my_strrev(char* s);
