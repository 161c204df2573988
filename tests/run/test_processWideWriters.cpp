// The writers of the process-wide run settings stop the program when they are called inside a
// parallel region (assertion builds), before their write can race with the batches reading them.

#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>
#include <functional>

#include "foundation/console.h"
#include "run/TSimSettings.h"
#include "run/commandLine.h"
#include "tests/run/runTestSupport.h"

namespace {

using ProcessWideWritersDeathTest = InTempDir;

// Every thread of a two-thread region calls `write`.
void callInParallelRegion(const std::function<void()>& write) {
#pragma omp parallel num_threads(2)
  {
    // A region of one thread is not parallel: the check would rightly let it write.
    if (omp_get_num_threads() < 2) std::abort();
    write();
  }
}

TEST_F(ProcessWideWritersDeathTest, EveryWriterStopsInsideAParallelRegion) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  writeWholeFile("freq.tpl", "FREQ 1 0 2.5e-8 OUTEXP\n");
  struct Case {
    const char* writer;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"the command line's switches", [] { applyProcessSwitches(ProcessSwitches{}); }},
      {"the console flag", [] { setConsoleOutput(false); }},
      {"the template's FREQ mark",
       [] {
         TSimSettings s;
         (void)s.scanTplFile("freq.tpl");
       }},
      {"the output directory of a parameter file",
       [] {
         TSimSettings s;
         (void)s.readInputFile(TSimSwitches{}, my_string("model.par"), true, 0, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    EXPECT_DEATH(callInParallelRegion(c.write), "process-wide variable is written inside a parallel region");
  }
}

}  // namespace
