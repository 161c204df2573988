/*
 * Tests my_string: reading lines and separated tokens, the cleaning operations, range removal,
 * extraction, search, assignment and concatenation. Most tests use tables of inputs and expected
 * texts. A 300000-character line shows that reading, copying and output handle text of any size.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/my_string.h"
#include "tests/support/stringCases.h"

namespace {

// Reads successive lines with read_line; records each text and result.
struct LineRead {
  std::string text;
  int result;
};

// Reads up to maxLines lines and stops after the first read that leaves the stream at end or
// failed. The last entry therefore records the read that reached the end, such as the empty line
// with result 0.
std::vector<LineRead> readAllLines(const std::string& input, int maxLines) {
  std::istringstream is(input);
  std::vector<LineRead> out;
  my_string line;
  for (int i = 0; i < maxLines; ++i) {
    int r = line.read_line(is);
    out.push_back({line.c_str(), r});
    if (is.eof() || is.fail()) break;
  }
  return out;
}

}  // namespace

TEST(my_string, ReadLineTable) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<LineRead> expected;
  };
  // In these cases, read_line returns 1 for a line ended by a newline, a 0xFF byte or a NUL, and 0
  // when input runs out. Leading blanks are skipped, while a carriage return and trailing blanks
  // stay in the line.
  const Case cases[] = {
      {"leading blanks skipped, CR and trailing blanks kept", std::string("  abc  \r\nnext\n"),
       {{"abc  \r", 1}, {"next", 1}, {"", 0}}},
      {"last line without newline", "one\nxyz", {{"one", 1}, {"xyz", 0}}},
      {"empty input", "", {{"", 0}}},
      {"blank line", "\t \nz\n", {{"", 1}, {"z", 1}, {"", 0}}},
      {"byte 0xFF ends a line", std::string("ab\xff" "cd\n"), {{"ab", 1}, {"cd", 1}, {"", 0}}},
      {"NUL ends a line", std::string("ab\0cd\n", 6), {{"ab", 1}, {"cd", 1}, {"", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LineRead> got = readAllLines(c.input, 10);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text) << "line " << i;
      EXPECT_EQ(got[i].result, c.expected[i].result) << "line " << i;
    }
  }
}

TEST(my_string, LongLineRoundTripsWithoutLoss) {
  std::string longLine;
  for (int i = 0; i < 300000; ++i) longLine += static_cast<char>('a' + i % 26);
  std::istringstream is(longLine + "\nafter\n");
  my_string line;
  EXPECT_EQ(line.read_line(is), 1);
  EXPECT_EQ(line.length(), 300000);
  // The whole line comes back unchanged, so no length limit cuts it.
  EXPECT_EQ(std::string(line.c_str()), longLine);

  // Copies, concatenation and appending keep all of it.
  my_string copy(line);
  my_string twice = line + copy;
  EXPECT_EQ(twice.length(), 600000);
  EXPECT_EQ(std::string(twice.c_str()), longLine + longLine);
  // Appending the text of another string must give the same content as the concatenation built
  // above.
  copy += line.c_str();
  EXPECT_TRUE(copy == twice);
  line += 'z';
  EXPECT_EQ(line.length(), 300001);

  std::ostringstream os;
  os << twice;
  EXPECT_EQ(os.str(), longLine + longLine);
  // The next read starts at "after", so the long read consumed its newline and nothing more.
  line.read_line(is);
  EXPECT_STREQ(line.c_str(), "after");
}

// With false, a blank right away ends an empty token; with true, leading blanks and tabs are
// skipped first.
TEST(my_string, SeparatorReader) {
  {
    std::istringstream is(" x\ty\r\nz");
    my_string t;
    t.read_to_separator(is, false);
    EXPECT_TRUE(t.is_null());  // leading blank ends an empty token and is consumed
    t.read_to_separator(is, false);
    EXPECT_STREQ(t.c_str(), "x");
    t.read_to_separator(is, false);
    EXPECT_STREQ(t.c_str(), "y");
    t.read_to_separator(is, false);
    // The carriage return ended "y", and the newline then ends an empty token.
    EXPECT_TRUE(t.is_null());  // the '\n' after '\r'
    t.read_to_separator(is, true);
    EXPECT_STREQ(t.c_str(), "z");
  }
  {
    std::istringstream is("  \t  word rest");
    my_string t;
    t.read_to_separator(is, true);
    EXPECT_STREQ(t.c_str(), "word");
  }
}

TEST(my_string, SeparatorReaderStopsAtControlBytes) {
  // Carriage return, tab, NUL and 0xFF each end the token like a blank; at end of input, the token
  // is what was read.
  expectReaderCases({{"CR", "ab\rz", "ab", 'z'},
                     {"tab", "ab\tz", "ab", 'z'},
                     {"NUL", std::string("ab\0z", 4), "ab", 'z'},
                     {"0xFF", std::string("ab\xff" "z"), "ab", 'z'},
                     {"end of input", "ab", "ab", std::char_traits<char>::eof()}},
                    [](std::istream& is, my_string& t) { t.read_to_separator(is, false); });
}

TEST(my_string, CleanersTable) {
  struct Case {
    const char* input;
    // A pointer to a member function lets one loop apply each cleaner.
    void (my_string::*op)();
    const char* expected;
  };
  const Case cases[] = {
      {" a\tb\r c ", &my_string::remove_blanks, "abc"},
      {"a  \t b", &my_string::remove_repeated_seperators, "a b"},
      {"a\t\t  b \r\n", &my_string::remove_repeated_seperators, "a\tb \n"},
      {"abc \t ", &my_string::remove_trailing_blanks, "abc"},
      {"  abc  \r", &my_string::remove_trailing_blanks, "  abc  \r"},
      {"   ", &my_string::remove_trailing_blanks, ""},
      {"x = 1 // note // more", &my_string::remove_comments, "x = 1 "},
      {"no comment / here", &my_string::remove_comments, "no comment / here"},
      {"MiXeD 1!", &my_string::Lower, "mixed 1!"},
      {"dir/sub\\file.par", &my_string::remove_path, "file.par"},
      {"file.par", &my_string::remove_path, "file.par"},
      {"dir/", &my_string::remove_path, ""},
      {"run.par", &my_string::remove_extension, "run"},
      {"a.x.x", &my_string::remove_extension, "a"},
      {"name.", &my_string::remove_extension, "name"},
      {"run", &my_string::remove_extension, "run"},
      {"dir/run.tpl", &my_string::remove_extension, "dir/run"},
      {"./run", &my_string::remove_extension, "./run"},
      {"../d/run.par", &my_string::remove_extension, "../d/run"},
      {"x.par/run.par", &my_string::remove_extension, "x.par/run"},
      {"a.b\\c", &my_string::remove_extension, "a.b\\c"},
  };
  for (const Case& c : cases) {
    my_string s(c.input);
    (s.*c.op)();
    EXPECT_STREQ(s.c_str(), c.expected) << "input \"" << c.input << "\"";
    // The length is checked as well, so it must agree with the text after each change.
    EXPECT_EQ(s.length(), static_cast<int>(std::string(c.expected).size())) << "input \"" << c.input << "\"";
  }
}

// A 5000-character directory shows that remove_extension works on long paths.
TEST(my_string, RemoveExtensionOnLongPath) {
  std::string dir(5000, 'd');
  my_string s((dir + "/name.obs").c_str());
  s.remove_extension();
  EXPECT_EQ(std::string(s.c_str()), dir + "/name");
}

TEST(my_string, RemoveRange) {
  struct Case {
    int pos, n;
    const char* expected;
  };
  // A count past the end is cut to the end, as in 1,10 giving "a". A negative start or a start at
  // the length removes nothing.
  const Case cases[] = {{1, 10, "a"}, {0, 0, "abcdef"}, {2, 2, "abef"}, {-1, 2, "abcdef"},
                        {6, 1, "abcdef"}, {0, 6, ""}, {5, 1, "abcde"}};
  for (const Case& c : cases) {
    my_string s("abcdef");
    s.remove(c.pos, c.n);
    EXPECT_STREQ(s.c_str(), c.expected) << c.pos << "," << c.n;
    EXPECT_EQ(s.length(), static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(my_string, ExtractorsTable) {
  expectExtractCases({
      {"abcdef", [](const my_string& s) { return s.extract_between(1, 3); }, "bc"},
      {"abcdef", [](const my_string& s) { return s.extract_between(-4, 2); }, "ab"},
      {"abcdef", [](const my_string& s) { return s.extract_between(4, 100); }, "ef"},
      {"abcdef", [](const my_string& s) { return s.extract_between(3, 3); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_between(4, 2); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_between(6, 9); }, ""},
  });
}

TEST(my_string, SearchTable) {
  my_string s("abcabc");
  EXPECT_EQ(s.contains("bca"), 1);
  EXPECT_EQ(s.contains("abd"), 0);
  // An empty pattern counts as not found.
  EXPECT_EQ(s.contains(""), 0);
  EXPECT_EQ(s.contains("abcabca"), 0);
}

TEST(my_string, AssignmentAndConcatenation) {
  my_string s("abc");
  // Self-assignment must keep the text.
  s = s;  // self-assignment keeps the text
  EXPECT_STREQ(s.c_str(), "abc");
  // Appending the string's own text doubles it.
  s += s.c_str();
  EXPECT_STREQ(s.c_str(), "abcabc");
  my_string t;
  t = "x";
  t += "yz";
  t += '!';
  t += '\0';  // ignored: the text never holds a NUL
  EXPECT_STREQ(t.c_str(), "xyz!");
  EXPECT_EQ(t.length(), 4);
  EXPECT_STREQ((t + "/" + s).c_str(), "xyz!/abcabc");
}

