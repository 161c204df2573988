#include "foundation/messageText.h"

#include <gtest/gtest.h>

#include <string>

TEST(messageText, LongInputIsCutToEightyCharactersAndMarked) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string eighty(80, 'a');
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {eighty, eighty},                                   // exactly the limit: whole
      {eighty + "b", eighty + "..."},                     // one more: cut and marked
      {std::string(1000002, 'x'), std::string(80, 'x') + "..."},
      // A two-byte character straddling the limit is left out whole, not cut in two.
      {std::string(79, 'a') + "\xC3\xA9" + "zz", std::string(79, 'a') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(clipForMessage(c.text), c.expected) << c.text.size() << " characters";
}
