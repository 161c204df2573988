/*
 * Checks that substituteParameterNames replaces a listed name only where it stands as a whole
 * token, bounded by blanks, line ends or operator characters, and never inside a word of letters,
 * digits or underscores. Replacement is one pass, so a value that is itself a name is left as
 * written. An optional vector receives each name's count of uses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimation/templateSubstitution.h"

TEST(TemplateSubstitution, NamesAreReplacedAsWholeTokensInOnePass) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> values;
    const char* text;
    const char* expected;
  };
  // The two prefix cases list N and NA in both orders, and both give the same result, so the order
  // of the names does not matter.
  const Case cases[] = {
      {"a name E leaves keywords alone", {"E"}, {"2.5e-09"}, "FREQ 1 0 E OUTEXP\nE", "FREQ 1 0 2.5e-09 OUTEXP\n2.5e-09"},
      {"a name R leaves DNA and numbers alone", {"R"}, {"7"}, "DNA 1000 R 2e-8 0.33\r\n", "DNA 1000 7 2e-8 0.33\r\n"},
      {"a name that is a prefix of another", {"N", "NA"}, {"1", "2"}, "N NA NAB N\tNA", "1 2 NAB 1\t2"},
      {"the longer name listed first", {"NA", "N"}, {"2", "1"}, "NA N", "2 1"},
      {"the same name twice", {"NPOP"}, {"1000"}, "//size\nNPOP\nNPOP 0 1\n", "//size\n1000\n1000 0 1\n"},
      {"values with exponents and names in them", {"e", "A"}, {"1.50000000e+03", "e"}, "e A e", "1.50000000e+03 e 1.50000000e+03"},
      {"values that are other names", {"A", "B"}, {"B", "A"}, "A B", "B A"},
      {"operator characters bound a name", {"T"}, {"5"}, "(T)//T\n-T+1", "(5)//5\n-5+1"},
      {"names inside words stay", {"T", "N"}, {"5", "6"}, "TN T_N NT 1T T1", "TN T_N NT 1T T1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(substituteParameterNames(c.text, c.names, c.values), c.expected);
  }
}

TEST(TemplateSubstitution, CountsTheUsesOfEachName) {
  const std::vector<std::string> names = {"E", "NPOP", "Q", ""};
  std::vector<int> uses;
  substituteParameterNames("FREQ E\nNPOP NPOP\nQQ", names, names, &uses);
  // FREQ is untouched, so E counts once. NPOP counts twice. Q counts zero because QQ is a single
  // token. The empty name counts zero.
  EXPECT_EQ(uses, (std::vector<int>{1, 2, 0, 0}));
}
