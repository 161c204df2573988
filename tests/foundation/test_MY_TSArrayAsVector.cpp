/*
 * Tests a sorted array of events. Add returns the index where a value is placed, an equal key goes
 * after the ones already there, and copies made by construction or assignment keep their contents
 * when the original changes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/MY_TSArrayAsVector.h"

namespace {

// An event record sorted by its time in generations.
struct TimedEvent {
  int64_t time;
  int id;
};
// The tests expect the array to keep events ordered by this value.
inline int64_t sortKey(const TimedEvent& e) { return e.time; }

}  // namespace

TEST(MY_TSArrayAsVector, EqualKeysKeepArrivalOrder) {
  MY_TSArrayAsVector<TimedEvent> events(1, 10);
  EXPECT_EQ(events.limit, 2);
  EXPECT_EQ(events.Add({100, 0}), 0);
  EXPECT_EQ(events.Add({50, 1}), 0);
  // Key 100 already sits at index 1, and the new equal key goes after it, at index 2.
  EXPECT_EQ(events.Add({100, 2}), 2);
  ASSERT_EQ(events.count, 3);
  EXPECT_EQ(events[0].id, 1);
  EXPECT_EQ(events[1].id, 0);
  EXPECT_EQ(events[2].id, 2);
}

TEST(MY_TSArrayAsVector, ManyInsertionsWithZeroStepStaySorted) {
  MY_TSArrayAsVector<TimedEvent> events(0, 0);
  std::mt19937 engine(3);
  std::uniform_int_distribution<int64_t> pick(-20, 20);
  // Random keys between -20 and 20 give many ties; the loop below checks that tied ids stay
  // increasing.
  for (int i = 0; i < 1000; ++i) ASSERT_GE(events.Add({pick(engine), i}), 0);
  ASSERT_EQ(events.count, 1000);
  for (int i = 1; i < 1000; ++i) {
    ASSERT_LE(events[i - 1].time, events[i].time);
    if (events[i - 1].time == events[i].time) {
      ASSERT_LT(events[i - 1].id, events[i].id);
    }
  }
}

TEST(MY_TSArrayAsVector, CopiesAreIndependent) {
  MY_TSArrayAsVector<TimedEvent> a(2, 2);
  a.Add({5, 0});
  a.Add({3, 1});
  MY_TSArrayAsVector<TimedEvent> b(a);
  MY_TSArrayAsVector<TimedEvent> c(0, 1);
  c = a;
  a[0].time = 77;
  a.Flush();
  a.Add({1, 9});
  for (const MY_TSArrayAsVector<TimedEvent>* copy : {&b, &c}) {
    ASSERT_EQ(copy->count, 2);
    EXPECT_EQ((*copy)[0].time, 3);
    EXPECT_EQ((*copy)[1].id, 0);
  }
  EXPECT_EQ(a.count, 1);
}
