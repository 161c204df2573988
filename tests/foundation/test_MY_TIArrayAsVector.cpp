/*
 * Tests for an owning array of pointers, using Tracked's live count to show whether FlushFast,
 * deleteArray, Reallocate, the destructor, assignment and copy construction delete or copy the
 * objects pointed to. Each test resets the static count before it starts, because the count is
 * shared by every test.
 */
#include <gtest/gtest.h>

#include "foundation/MY_TIArrayAsVector.h"

namespace {

// Counts live objects so that ownership mistakes show up as wrong counts.
struct Tracked {
  // Shared by all tests and never reset by Tracked itself, so each test sets it before counting.
  static int alive;
  int value = 0;
  Tracked() { ++alive; }
  explicit Tracked(int v) : value(v) { ++alive; }
  // The copy constructor also counts, so copies made by the array show up as extra live objects.
  Tracked(const Tracked& other) : value(other.value) { ++alive; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --alive; }
};
int Tracked::alive = 0;

}  // namespace

TEST(MY_TIArrayAsVector, OwningArrayDeletesItsElements) {
  Tracked::alive = 0;
  {
    MY_TIArrayAsVector<Tracked> a;
    EXPECT_TRUE(a.ownsElements);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Add(new Tracked(i)), i + 1);
    EXPECT_EQ(Tracked::alive, 5);
    a.FlushFast();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(a.count, 0);
    // FlushFast empties the array but keeps its storage, so the limit after five additions stays
    // 11.
    EXPECT_EQ(a.limit, 11);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], nullptr);
    for (int i = 0; i < 30; ++i) a.Add(new Tracked(i));
    EXPECT_EQ(a.limit, 44);  // 11, then doubled twice (more than the step of 10)
  }
  EXPECT_EQ(Tracked::alive, 0);  // destructor deleted the 30
}

TEST(MY_TIArrayAsVector, NonOwningArrayLeavesObjectsAlone) {
  Tracked pool[5];
  // The pool's five default constructions have already run; setting the count to 5 makes it exact,
  // whatever earlier tests left.
  Tracked::alive = 5;
  MY_TIArrayAsVector<Tracked> a;
  // With ownership off, FlushFast and deleteArray must not delete the pool's stack objects.
  a.ownsElements = false;
  for (Tracked& t : pool) a.Add(&t);
  a.FlushFast();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(Tracked::alive, 5);
  for (Tracked& t : pool) a.Add(&t);
  a.deleteArray();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.limit, 0);
  EXPECT_EQ(Tracked::alive, 5);
  a.Add(&pool[0]);  // grows again from no storage
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a[0], &pool[0]);
}

TEST(MY_TIArrayAsVector, ZeroGrowthStepAndReallocate) {
  Tracked::alive = 0;
  MY_TIArrayAsVector<Tracked> a;
  // With a growth step of 0, growth must still make room; the 1000 additions check that it does.
  a.delta = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Add(new Tracked(i)), i + 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i]->value, i);
  // Reallocate returns 1, deletes the owned objects, empties the array and leaves the new slots
  // null.
  EXPECT_EQ(a.Reallocate(3), 1);
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(a.limit, 3);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a[2], nullptr);
}

TEST(MY_TIArrayAsVector, AssignmentCopiesTheObjects) {
  Tracked::alive = 0;
  {
    MY_TIArrayAsVector<Tracked> a;
    for (int i = 0; i < 3; ++i) a.Add(new Tracked(i * 10));
    MY_TIArrayAsVector<Tracked> b;
    b.Add(new Tracked(99));
    b = a;
    MY_TIArrayAsVector<Tracked> c(a);
    // Three objects in a, three copies in b (its old object is freed) and three in c make 9.
    EXPECT_EQ(Tracked::alive, 9);
    a[0]->value = -1;
    for (MY_TIArrayAsVector<Tracked>* copy : {&b, &c}) {
      ASSERT_EQ(copy->count, 3);
      // The pointers differ, so each copy holds its own objects.
      EXPECT_NE((*copy)[0], a[0]);
      EXPECT_EQ((*copy)[0]->value, 0);
      EXPECT_EQ((*copy)[2]->value, 20);
    }
    b = b;  // self-assignment keeps the objects
    EXPECT_EQ(b[1]->value, 10);
    EXPECT_EQ(Tracked::alive, 9);
  }
  EXPECT_EQ(Tracked::alive, 0);  // each copy freed its own objects once
}
