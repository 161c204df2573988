#include "foundation/TTextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Text written through room() and setEnd() or appended stays whole as the buffer grows; clear()
// and truncate() keep the capacity, so a buffer reused for text of the same size no longer
// grows; a move hands the text over.
TEST(TTextBuffer, GrowsKeepingItsTextAndKeepsItsCapacity) {
  TTextBuffer text;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string(300, 'x') : ",");
    if (i % 2) {
      text.append(piece);
    } else {
      char* at = text.room(piece.size() + 50);
      piece.copy(at, piece.size());
      text.setEnd(at + piece.size());
    }
    expected += piece;
  }
  EXPECT_EQ(text.view(), expected);
  text.truncate(10);
  EXPECT_EQ(text.view(), expected.substr(0, 10));
  text.truncate(20);  // never longer
  EXPECT_EQ(text.size(), 10u);
  const std::size_t capacity = text.capacity();
  text.clear();
  EXPECT_TRUE(text.empty());
  text.append(expected);
  EXPECT_EQ(text.capacity(), capacity);
  EXPECT_EQ(text.view(), expected);

  TTextBuffer moved(std::move(text));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_TRUE(text.empty());
  moved.release();
  EXPECT_EQ(moved.capacity(), 0u);
  moved.append("a", 1);
  EXPECT_EQ(moved.view(), "a");
}
