#include "foundation/processWide.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>

namespace {

int processSwitch = 0;

// Every thread of a two-thread region writes the variable.
void writeFromParallelRegion() {
#pragma omp parallel num_threads(2)
  {
    // A region of one thread is not parallel: the check would rightly let it write.
    if (omp_get_num_threads() < 2) std::abort();
    setProcessWide(processSwitch, omp_get_thread_num());
  }
}

}  // namespace

// Outside a parallel region the write goes through; inside one, the writer stops the program
// before the write can race with the batches reading the variable.
TEST(ProcessWide, WriteOutsideParallelRegionsTakesTheValue) {
  setProcessWide(processSwitch, 7);
  EXPECT_EQ(processSwitch, 7);
}

TEST(ProcessWideDeathTest, WriteInsideAParallelRegionStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(writeFromParallelRegion(), "process-wide variable is written inside a parallel region");
}
