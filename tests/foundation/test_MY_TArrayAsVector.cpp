#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TIArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"
#include "foundation/my_string.h"

namespace {

// A record sorted by its first field through a sortKey, like the engine's placed recombinations.
struct KeyedRecord {
  double time;
  int tag;
};
inline double sortKey(const KeyedRecord& r) { return r.time; }

}  // namespace

TEST(MY_TArrayAsVector, SizingConstructorsAndReallocate) {
  MY_TArrayAsVector<int> a(5, 10);
  EXPECT_EQ(a.limit, 6);
  EXPECT_EQ(a.initialLimit, 6);
  EXPECT_EQ(a.count, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], 0);  // value-initialised slots
  for (int i = 0; i < 7; ++i) a.Add(i);
  EXPECT_EQ(a.limit, 16);
  EXPECT_EQ(a.count, 7);

  MY_TArrayAsVector<double> d;
  EXPECT_EQ(d.limit, 11);
  EXPECT_EQ(d.delta, 10);
  EXPECT_EQ(d.Reallocate(4), 1);
  EXPECT_EQ(d.limit, 4);
  EXPECT_EQ(d.count, 0);
}

TEST(MY_TArrayAsVector, ZeroGrowthStepStillGrowsOverThousandAdds) {
  MY_TArrayAsVector<long> a(0, 0);
  EXPECT_EQ(a.limit, 1);
  for (long i = 0; i < 1000; ++i) ASSERT_EQ(a.Add(i * 3), i + 1);
  EXPECT_EQ(a.count, 1000);
  EXPECT_GE(a.limit, 1000);
  for (long i = 0; i < 1000; ++i) ASSERT_EQ(a[static_cast<int>(i)], i * 3);

  MY_TArrayAsVector<my_string> s(0, -5);
  for (int i = 0; i < 1000; ++i) {
    my_string item(std::to_string(i).c_str());
    s.Add(item);
  }
  ASSERT_EQ(s.count, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(std::to_string(i), s[i].c_str());
}

// Filling an array one item at a time, with the smallest growth step, moves its storage only a
// logarithmic number of times (the list of a chromosome's recombinations or sites can hold
// millions of items); every item stays in place.
template <class Array, class Make>
void expectGeometricGrowth(Array& a, Make make, const char* name) {
  SCOPED_TRACE(name);
  const int n = 200000;
  int moves = 0;
  for (int i = 0; i < n; ++i) {
    const auto* before = a.data;
    a.Add(make(i));
    ASSERT_EQ(a.count, i + 1);
    if (a.data != before) ++moves;
  }
  ASSERT_EQ(a.count, n);
  EXPECT_LE(moves, 20);                  // log2(200000) is 17.6
  EXPECT_LE(a.limit, 2 * n);             // doubling never more than twice what is needed
  for (int i = 0; i < n; i += 997) EXPECT_EQ(a[i], make(i));
}

TEST(ArrayContainers, AddGrowsGeometricallyWhateverTheStep) {
  MY_TArrayAsVector<long> values(0, 1);
  expectGeometricGrowth(values, [](int i) { return 3L * i; }, "values");
  static long pool[200000];
  MY_TIArrayAsVector<long> pointers;
  pointers.ownsElements = false;
  pointers.delta = 1;
  expectGeometricGrowth(pointers, [](int i) { return &pool[i]; }, "pointers");
  MY_TSArrayAsVector<long> sorted(0, 1);
  expectGeometricGrowth(sorted, [](int i) { return static_cast<long>(i); }, "sorted");
}

TEST(MY_TArrayAsVector, ReserveMakesRoomOnceAndKeepsItems) {
  MY_TArrayAsVector<my_string> a(2, 1);
  a.Add(my_string("one"));
  a.Add(my_string("two"));
  ASSERT_EQ(a.Reserve(2), 1);  // room already there: nothing moves
  EXPECT_EQ(a.limit, 3);
  ASSERT_EQ(a.Reserve(1000), 1);
  EXPECT_EQ(a.limit, 1000);
  EXPECT_EQ(a.count, 2);
  EXPECT_STREQ(a[1].c_str(), "two");
  ASSERT_EQ(a.Reserve(1001), 1);  // just beyond: grows as Add does, doubling
  EXPECT_EQ(a.limit, 2000);
  const my_string* data = a.data;
  EXPECT_EQ(a.Reserve(static_cast<long long>(INT_MAX) + 1), 0);  // more than an array indexes
  EXPECT_EQ(a.data, data);
  EXPECT_EQ(a.limit, 2000);
  EXPECT_STREQ(a[0].c_str(), "one");
}

TEST(MY_TArrayAsVector, AddOfOwnElementWhileGrowing) {
  MY_TArrayAsVector<my_string> s(0, 1);
  s.Add(my_string("first"));
  s.Add(s[0]);  // the source slot is replaced by the growth
  EXPECT_STREQ(s[1].c_str(), "first");
}

TEST(MY_TArrayAsVector, ResizeKeepsItemsAndNeverOverruns) {
  MY_TArrayAsVector<my_string> s(3, 2);
  const char* words[] = {"alpha", "beta", "gamma", "delta"};
  for (const char* w : words) s.Add(my_string(w));
  EXPECT_EQ(s.Resize(40), 40);
  EXPECT_EQ(s.limit, 40);
  ASSERT_EQ(s.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(s[i].c_str(), words[i]);

  EXPECT_EQ(s.Resize(2), 2);  // below the count: cut, nothing written past the storage
  EXPECT_EQ(s.limit, 2);
  EXPECT_EQ(s.count, 2);
  EXPECT_STREQ(s[1].c_str(), "beta");
  EXPECT_EQ(s.ResizeCarefully(5), 5);
  EXPECT_STREQ(s[0].c_str(), "alpha");
}

TEST(MY_TArrayAsVector, CopiesAreDeepAndIndependent) {
  MY_TArrayAsVector<my_string> a(2, 3);
  a.Add(my_string("one"));
  a.Add(my_string("two"));
  MY_TArrayAsVector<my_string> b(a);
  MY_TArrayAsVector<my_string> c;
  c = a;
  a[0] = "changed";
  a.Add(my_string("three"));
  for (const MY_TArrayAsVector<my_string>* copy : {&b, &c}) {
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(copy->limit, 3);
    EXPECT_EQ(copy->delta, 3);
    EXPECT_STREQ((*copy)[0].c_str(), "one");
    EXPECT_STREQ((*copy)[1].c_str(), "two");
  }
  c = c;  // self-assignment keeps the contents
  EXPECT_STREQ(c[1].c_str(), "two");

  MY_TArrayAsVector<double> x(3, 1), y(3, 1), z(7, 1);
  x.Add(1.5);
  x.Add(2.5);
  y.directMemCopy(x);
  z.directMemCopy(x);
  x[0] = 9.0;
  for (const MY_TArrayAsVector<double>* copy : {&y, &z}) {
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(copy->limit, 4);
    EXPECT_EQ((*copy)[0], 1.5);
    EXPECT_EQ((*copy)[1], 2.5);
  }
}

TEST(MY_TArrayAsVector, QuickSortMatchesStdSort) {
  std::mt19937 engine(7);
  for (int n : {0, 1, 2, 3, 4, 5, 17, 100, 1001}) {
    for (int distinctValues : {3, 1000000}) {
      std::uniform_int_distribution<int> pick(0, distinctValues - 1);
      MY_TArrayAsVector<double> a(n, 1);
      std::vector<double> expected;
      for (int i = 0; i < n; ++i) {
        double v = pick(engine) * 0.5 - 10.0;
        a.Add(v);
        expected.push_back(v);
      }
      a.Add(-1e9);  // beyond count after the next line: must stay where it is
      a.count = n;
      std::sort(expected.begin(), expected.end());
      a.quickSortArray();
      for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], expected[i]) << "n=" << n << " i=" << i;
      EXPECT_EQ(a[n], -1e9);
    }
  }
}

TEST(MY_TArrayAsVector, QuickSortByKeyAndSmallCases) {
  MY_TArrayAsVector<int> small(4, 1);
  for (int v : {3, 1, 2, 1}) small.Add(v);
  small.quickSortArray();
  EXPECT_EQ(std::vector<int>(small.data, small.data + 4), (std::vector<int>{1, 1, 2, 3}));

  MY_TArrayAsVector<KeyedRecord> r(5, 1);
  const double times[] = {0.7, -1.0, 0.2, 0.9, 0.2};
  for (int i = 0; i < 5; ++i) r.Add(KeyedRecord{times[i], i});
  r.quickSortArray();
  for (int i = 1; i < 5; ++i) EXPECT_LE(r[i - 1].time, r[i].time);
  EXPECT_EQ(r[0].tag, 1);
  EXPECT_EQ(r[4].tag, 3);

  // The 1-based heap sort leaves slot 0 alone.
  long raw[] = {99, 5, 3, 4, 1, 2};
  MY_TArrayAsVector<long>::heapsort(5, raw);
  EXPECT_EQ(std::vector<long>(raw, raw + 6), (std::vector<long>{99, 1, 2, 3, 4, 5}));
}
