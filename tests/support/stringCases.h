#pragma once

// Tables of cases of the string tests: readers that stop at a given byte, and extractions that
// leave their source as it was.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/my_string.h"

struct ReaderCase {
  const char* name;
  std::string input;
  const char* text;  // what the reader gives
  int next;          // the next character in the stream after it (or end of input)
};

// Reads each input once with read(stream, string).
template <class Read>
void expectReaderCases(const std::vector<ReaderCase>& cases, Read read) {
  for (const ReaderCase& c : cases) {
    std::istringstream is(c.input);
    my_string s;
    read(is, s);
    EXPECT_STREQ(s.c_str(), c.text) << c.name;
    is.clear();
    EXPECT_EQ(is.peek(), c.next) << c.name;
  }
}

struct ExtractCase {
  const char* source;
  my_string (*extract)(const my_string&);
  const char* expected;
};

// Each extraction gives its text (of its own length) and leaves the source unchanged.
inline void expectExtractCases(const std::vector<ExtractCase>& cases) {
  for (const ExtractCase& c : cases) {
    my_string source(c.source);
    my_string got = c.extract(source);
    EXPECT_STREQ(got.c_str(), c.expected) << "source \"" << c.source << "\"";
    EXPECT_EQ(got.length(), static_cast<int>(std::string(c.expected).size()));
    EXPECT_STREQ(source.c_str(), c.source);
  }
}
