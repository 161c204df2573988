#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/my_string.h"

namespace {

// Reads successive lines with read_line; records each text and result.
struct LineRead {
  std::string text;
  int result;
};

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
  EXPECT_EQ(std::string(line.c_str()), longLine);

  // Copies, concatenation and appending keep all of it.
  my_string copy(line);
  my_string twice = line + copy;
  EXPECT_EQ(twice.length(), 600000);
  EXPECT_EQ(std::string(twice.c_str()), longLine + longLine);
  copy += line;
  EXPECT_TRUE(copy == twice);
  line += 'z';
  EXPECT_EQ(line.length(), 300001);

  std::ostringstream os;
  os << twice;
  EXPECT_EQ(os.str(), longLine + longLine);
  line.read_line(is);
  EXPECT_TRUE(line == "after");
}

TEST(my_string, WordAndTokenReaders) {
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
    EXPECT_TRUE(w.is_null());
    EXPECT_TRUE(is.fail());
  }
  {
    std::istringstream is(" x\ty\r\nz");
    my_string t;
    t.read_to_separator(is, false);
    EXPECT_TRUE(t.is_null());  // leading blank ends an empty token and is consumed
    t.read_to_separator(is, false);
    EXPECT_TRUE(t == "x");
    t.read_to_separator(is, false);
    EXPECT_TRUE(t == "y");
    t.read_to_separator(is, false);
    EXPECT_TRUE(t.is_null());  // the '\n' after '\r'
    t.read_to_separator(is, true);
    EXPECT_TRUE(t == "z");
  }
  {
    std::istringstream is("  \t  word rest");
    my_string t;
    t.read_to_separator(is, true);
    EXPECT_TRUE(t == "word");
  }
  {
    std::istringstream is("  keep blanks\r\nnext;x\n");
    my_string t;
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
    t.read_token(is);
    EXPECT_TRUE(t == "tok1");
    t.read_token(is);
    EXPECT_TRUE(t == "tok2");
    EXPECT_EQ(is.peek(), '\n');
  }
}

TEST(my_string, TokenReadersStopAtControlBytes) {
  // Each input is read once; the token and the next character left in the stream are checked.
  struct Case {
    const char* name;
    std::string input;
    bool word;  // operator>> when true, read_to_separator(is, false) otherwise
    const char* token;
    int next;
  };
  const Case cases[] = {
      {"word keeps CR before newline", "ab\r\nz", true, "ab\r", '\n'},
      {"word ends at 0xFF", std::string("ab\xff" "z"), true, "ab", 'z'},
      {"word ends at NUL", std::string("ab\0z", 4), true, "ab", 'z'},
      {"separator CR", "ab\rz", false, "ab", 'z'},
      {"separator tab", "ab\tz", false, "ab", 'z'},
      {"separator NUL", std::string("ab\0z", 4), false, "ab", 'z'},
      {"separator 0xFF", std::string("ab\xff" "z"), false, "ab", 'z'},
      {"separator end of input", "ab", false, "ab", std::char_traits<char>::eof()},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.input);
    my_string t;
    if (c.word) {
      is >> t;
    } else {
      t.read_to_separator(is, false);
    }
    EXPECT_STREQ(t.c_str(), c.token) << c.name;
    is.clear();
    EXPECT_EQ(is.peek(), c.next) << c.name;
  }
}

TEST(my_string, CleanersTable) {
  struct Case {
    const char* input;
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
      {"MiXeD 1!", &my_string::to_upper, "MIXED 1!"},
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
    EXPECT_EQ(s.length(), static_cast<int>(std::string(c.expected).size())) << "input \"" << c.input << "\"";
  }
}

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
  struct Case {
    const char* source;
    my_string (*extract)(const my_string&);
    const char* expected;
  };
  const Case cases[] = {
      {"key=value=2", [](const my_string& s) { return s.extract_after('='); }, "value=2"},
      {"novalue", [](const my_string& s) { return s.extract_after('='); }, "novalue"},
      {"abc", [](const my_string& s) { return s.extract_after(2); }, ""},
      {"abc", [](const my_string& s) { return s.extract_after(5); }, "abc"},
      {"abc", [](const my_string& s) { return s.extract_after(-1); }, "abc"},
      {"abc", [](const my_string& s) { return s.extract_after(0); }, "bc"},
      {"key=value", [](const my_string& s) { return s.extract_before('='); }, "key"},
      {"novalue", [](const my_string& s) { return s.extract_before('='); }, "novalue"},
      {"abcdef", [](const my_string& s) { return s.extract_before(2); }, "ab"},
      {"abcdef", [](const my_string& s) { return s.extract_before(0); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_before(-3); }, "abcdef"},
      {"abcdef", [](const my_string& s) { return s.extract_before(6); }, "abcdef"},
      {"10 20 // c", [](const my_string& s) { return s.extract_before_doubleSlash(); }, "10 20 "},
      {"10 20", [](const my_string& s) { return s.extract_before_doubleSlash(); }, "10 20"},
      {"abcdef", [](const my_string& s) { return s.extract_between(1, 3); }, "bc"},
      {"abcdef", [](const my_string& s) { return s.extract_between(-4, 2); }, "ab"},
      {"abcdef", [](const my_string& s) { return s.extract_between(4, 100); }, "ef"},
      {"abcdef", [](const my_string& s) { return s.extract_between(3, 3); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_between(4, 2); }, ""},
      {"abcdef", [](const my_string& s) { return s.extract_between(6, 9); }, ""},
  };
  for (const Case& c : cases) {
    my_string source(c.source);
    my_string got = c.extract(source);
    EXPECT_STREQ(got.c_str(), c.expected) << "source \"" << c.source << "\"";
    EXPECT_EQ(got.length(), static_cast<int>(std::string(c.expected).size()));
    EXPECT_STREQ(source.c_str(), c.source);
  }
}

TEST(my_string, ExtractSubStrConsumesToken) {
  my_string s(",,ab,cd");
  my_string first = s.extract_sub_str(',');
  EXPECT_STREQ(first.c_str(), "ab");
  EXPECT_STREQ(s.c_str(), ",cd");
  my_string second = s.extract_sub_str(',');
  EXPECT_STREQ(second.c_str(), "cd");
  EXPECT_TRUE(s.is_null());
}

TEST(my_string, SearchTable) {
  my_string s("abcabc");
  EXPECT_EQ(s.rfind(my_string("bc")), 1);
  EXPECT_EQ(s.rfind(my_string("cab")), 2);
  EXPECT_EQ(s.rfind(my_string("x")), -1);
  EXPECT_EQ(s.rfind(my_string("")), -1);
  EXPECT_EQ(s.rfind(my_string("abcabca")), -1);
  EXPECT_EQ(s.contains("bca"), 1);
  EXPECT_EQ(s.contains("abd"), 0);
  EXPECT_EQ(s.contains(""), 0);
  EXPECT_EQ(s.contains(my_string("ABC")), 0);
  EXPECT_EQ(s.contains('c'), 1);
  EXPECT_EQ(s.contains('z'), 0);
  EXPECT_EQ(s.find_first_of('c'), 2);
  EXPECT_EQ(s.find_first_of('c', 3), 5);
  EXPECT_EQ(s.find_first_of('c', 7), -1);
  EXPECT_EQ(my_string().find_first_of('a'), -1);
}

TEST(my_string, AssignmentAndConcatenation) {
  my_string s("abc");
  s = s;  // self-assignment keeps the text
  EXPECT_STREQ(s.c_str(), "abc");
  s += s;
  EXPECT_STREQ(s.c_str(), "abcabc");
  my_string t;
  t = "x";
  t += "yz";
  t += '!';
  t += '\0';  // ignored: the text never holds a NUL
  EXPECT_STREQ(t.c_str(), "xyz!");
  EXPECT_EQ(t.length(), 4);
  EXPECT_STREQ((t + "/" + s).c_str(), "xyz!/abcabc");

  my_string n;
  n = 42;
  EXPECT_STREQ(n.c_str(), "42");
  n = 'q';
  EXPECT_STREQ(n.c_str(), "q");
  n = 2.5;
  EXPECT_STREQ(n.c_str(), "2.500000");
  n = 1e300;  // several hundred digits: no fixed buffer
  EXPECT_EQ(n.length(), 301 + 7);
  EXPECT_EQ(std::string(n.c_str()).substr(0, 2), "10");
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
