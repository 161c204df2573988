#pragma once

// Cases of a string reader that stops at a given byte: the input, the text read and the next
// character left in the stream.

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
