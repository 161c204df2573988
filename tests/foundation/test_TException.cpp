/*
 * Checks that TException writes a newline, the kind word and then the message, with an unknown
 * kind value printed as a warning. It also checks that a thrown exception keeps its own copy of
 * the message text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/TException.h"

TEST(TException, WritesKindWordThenMessage) {
  struct Case {
    EXCEPTION kind;
    const char* expected;
  };
  const Case cases[] = {{EXCEPTION_WARNING, "\nWARNING: m"},
                        {EXCEPTION_ERROR, "\nERROR: m"},
                        {EXCEPTION_FATAL, "\nFATAL ERROR: m"},
                        {static_cast<EXCEPTION>(7), "\nWARNING: m"}};
  for (const Case& c : cases) {
    std::ostringstream os;
    os << TException(my_string("m"), c.kind);
    EXPECT_EQ(os.str(), c.expected);
  }
}

TEST(TException, ThrownByValueKeepsItsOwnCopy) {
  my_string text("line 3: bad prior");
  try {
    TException e(text, EXCEPTION_ERROR);
    // Changing the source text after construction shows that the exception holds a copy.
    text = "changed";
    throw e;
  } catch (const TException& caught) {
    EXPECT_STREQ(caught.message.c_str(), "line 3: bad prior");
    EXPECT_EQ(caught.kind, EXCEPTION_ERROR);
    return;
  }
  FAIL() << "not caught";
}
