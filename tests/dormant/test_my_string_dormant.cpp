/*
 * Tests how my_string reads from streams, extracts parts, searches, appends, compares and formats
 * numbers, and tests the my_strrev helper. The word reader stops at a blank or newline but keeps
 * tabs, puts the newline back, and gives an empty string on a blank line. read_to_delim keeps
 * leading blanks. read_token skips blank lines first. The table cases go through expectReaderCases
 * and expectExtractCases.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/my_string.h"
#include "tests/support/stringCases.h"

TEST(my_string, WordDelimiterAndTokenReaders) {
  {
    std::istringstream is("ab\tcd ef\n  \nlast");
    my_string w;
    is >> w;
    EXPECT_TRUE(w == "ab\tcd");
    is >> w;
    EXPECT_TRUE(w == "ef");
    EXPECT_EQ(is.peek(), '\n');  // newline put back
    is.get();
    is >> w;  // two blanks then a newline: empty word, newline left in the stream
    EXPECT_TRUE(w.is_null());
    EXPECT_EQ(is.peek(), '\n');
    is.get();
    is >> w;
    EXPECT_TRUE(w == "last");
    is >> w;
    // At the end of input the word is emptied and the stream is left failed.
    EXPECT_TRUE(w.is_null());
    EXPECT_TRUE(is.fail());
  }
  {
    std::istringstream is("  keep blanks\r\nnext;x\n");
    my_string t;
    // The carriage return and leading blanks are kept. The newline is consumed, since the next
    // read starts at "next".
    t.read_to_delim(is);
    EXPECT_TRUE(t == "  keep blanks\r");
    t.read_to_delim(is, ';');
    EXPECT_TRUE(t == "next");
    t.read_to_delim(is, ';');
    EXPECT_TRUE(t == "x");
  }
  {
    std::istringstream is("\n \n  tok1\ttok2\nrest");
    my_string t;
    // read_token skips the leading newlines and blanks, stops at the tab, and leaves the newline
    // after tok2 in the stream.
    t.read_token(is);
    EXPECT_TRUE(t == "tok1");
    t.read_token(is);
    EXPECT_TRUE(t == "tok2");
    EXPECT_EQ(is.peek(), '\n');
  }
}

TEST(my_string, WordReaderStopsAtControlBytes) {
  // A carriage return before a newline stays in the word and the newline is left in the stream.
  // 0xFF and NUL end the word and are consumed, so 'z' is the next character.
  expectReaderCases({{"keeps CR before newline", "ab\r\nz", "ab\r", '\n'},
                     {"ends at 0xFF", std::string("ab\xff" "z"), "ab", 'z'},
                     {"ends at NUL", std::string("ab\0z", 4), "ab", 'z'}},
                    [](std::istream& is, my_string& w) { is >> w; });
}

TEST(my_string, ExtractorsAroundACharacterTable) {
  // With a character, each extractor returns the text after or before its first occurrence, or the
  // whole string when the character is absent. extract_before_doubleSlash keeps the blank before
  // "//".
  expectExtractCases({
      {"key=value=2", [](const my_string& s) { return s.extract_after('='); }, "value=2"},
      {"novalue", [](const my_string& s) { return s.extract_after('='); }, "novalue"},
      {"key=value", [](const my_string& s) { return s.extract_before('='); }, "key"},
      {"novalue", [](const my_string& s) { return s.extract_before('='); }, "novalue"},
      {"10 20 // c", [](const my_string& s) { return s.extract_before_doubleSlash(); }, "10 20 "},
      {"10 20", [](const my_string& s) { return s.extract_before_doubleSlash(); }, "10 20"},
  });
}

TEST(my_string, ExtractorsAroundAnIndexTable) {
  // An index counts from 0. extract_after(i) returns what follows position i, and
  // extract_before(i) returns the first i characters. A negative index, or one past the end, gives
  // the whole string.
  expectExtractCases({
      {"abc", [](const my_string& s) { return s.extract_after(2); }, ""},
      {"abc", [](const my_string& s) { return s.extract_after(5); }, "abc"},
      {"abc", [](const my_string& s) { return s.extract_after(-1); }, "abc"},
      {"abc", [](const my_string& s) { return s.extract_after(0); }, "bc"},
      {"abcdef", [](const my_string& s) { return s.extract_before(2); }, "ab"},
      {"abcdef", [](const my_string& s) { return s.extract_before(0); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_before(-3); }, "abcdef"},
      {"abcdef", [](const my_string& s) { return s.extract_before(6); }, "abcdef"},
  });
}

TEST(my_string, ExtractSubStrConsumesToken) {
  my_string s(",,ab,cd");
  // Leading separators are skipped and the token up to the next separator is returned. The rest,
  // separator included, stays in s, and the last token leaves s empty.
  my_string first = s.extract_sub_str(',');
  EXPECT_STREQ(first.c_str(), "ab");
  EXPECT_STREQ(s.c_str(), ",cd");
  my_string second = s.extract_sub_str(',');
  EXPECT_STREQ(second.c_str(), "cd");
  EXPECT_TRUE(s.is_null());
}

TEST(my_string, ReverseCString) {
  char odd[] = "abcde";
  my_strrev(odd);
  EXPECT_STREQ(odd, "edcba");
  char even[] = "ab";
  my_strrev(even);
  EXPECT_STREQ(even, "ba");
  char empty[] = "";
  my_strrev(empty);
  EXPECT_STREQ(empty, "");
}

TEST(my_string, SearchForACharacterOrAString) {
  my_string s("abcabc");
  EXPECT_EQ(s.contains(my_string("bca")), 1);
  EXPECT_EQ(s.contains(my_string("ABC")), 0);
  EXPECT_EQ(s.contains(my_string("")), 0);
  EXPECT_EQ(s.contains('c'), 1);
  EXPECT_EQ(s.contains('z'), 0);
  EXPECT_EQ(s.find_first_of('c'), 2);
  // Searching from 3 includes position 3 onward, so the 'c' at 5 is found. A start past the end
  // gives -1.
  EXPECT_EQ(s.find_first_of('c', 3), 5);
  EXPECT_EQ(s.find_first_of('c', 7), -1);
  EXPECT_EQ(my_string().find_first_of('a'), -1);
  EXPECT_EQ(s.rfind(my_string("bc")), 1);
  EXPECT_EQ(s.rfind(my_string("cab")), 2);
  EXPECT_EQ(s.rfind(my_string("x")), -1);
  // An empty pattern is not found by rfind or contains, and neither is a pattern longer than the
  // string.
  EXPECT_EQ(s.rfind(my_string("")), -1);
  EXPECT_EQ(s.rfind(my_string("abcabca")), -1);
}

TEST(my_string, NumbersCharactersAndStringsAssignedAppendedAndCompared) {
  my_string s("abc");
  // Appending a string to itself doubles it.
  s += s;
  EXPECT_STREQ(s.c_str(), "abcabc");
  EXPECT_TRUE(s == "abcabc");
  EXPECT_FALSE(s == "abc");
  EXPECT_TRUE(my_string() == nullptr);
  s.to_upper();
  EXPECT_STREQ(s.c_str(), "ABCABC");

  my_string n;
  // Numbers are assigned as text: integers plainly, doubles and floats with six decimals.
  // Assigning the NUL character gives an empty string.
  n = 42;
  EXPECT_STREQ(n.c_str(), "42");
  n = 'q';
  EXPECT_STREQ(n.c_str(), "q");
  n = '\0';
  EXPECT_TRUE(n.is_null());
  n = 2.5;
  EXPECT_STREQ(n.c_str(), "2.500000");
  n = 0.25f;
  EXPECT_STREQ(n.c_str(), "0.250000");
  n = 1e300;  // several hundred digits: no fixed buffer
  // 1e300 prints as 301 integer digits, a point and six decimals, 308 characters, starting with
  // "10".
  EXPECT_EQ(n.length(), 301 + 7);
  EXPECT_EQ(std::string(n.c_str()).substr(0, 2), "10");
}
