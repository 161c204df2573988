#include "foundation/keptFileWrites.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/TOrderedPieces.h"

namespace {

using Clock = std::chrono::steady_clock;

// In a process of its own (the way stays closed): a thread is writing when the stop closes the
// way; the stop returns only once that write is done, and no write starts after it, not even
// one of an ordered-pieces writer. Exit status 0 when all holds, else the number of the check
// that failed.
void stopWaitsForTheWriteUnderWay() {
  std::atomic<bool> entered{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    if (!keptFileWrites::enter()) std::_Exit(1);
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the write under way
    done = true;
    keptFileWrites::leave();
  });
  while (!entered) std::this_thread::yield();
  keptFileWrites::close();
  if (!keptFileWrites::waitUntil(keptFileWrites::monotonicMicros() + 5000000)) std::_Exit(5);
  if (!done) std::_Exit(2);
  writer.join();
  if (keptFileWrites::enter()) std::_Exit(3);
  std::ostringstream os;
  TOrderedPieces pieces(os, 1, 1, "Unable to write the pieces");
  TOrderedPieces::Piece* piece = pieces.claim(0);
  piece->text.assign(5, 'x');
  piece->length = 5;
  pieces.complete(0);
  if (!os.str().empty() || pieces.finish() != 0) std::_Exit(4);
  std::_Exit(0);
}

// A write that never ends holds the stop no longer than its time, however long each of its pauses
// takes: with a timer slack of 2 ms (a loaded machine oversleeps as much), 500 pauses of 0.1 ms
// would take a second.
void stopWaitsNoLongerThanItsTime(unsigned long slackNanos) {
  if (slackNanos > 0 && prctl(PR_SET_TIMERSLACK, slackNanos, 0, 0, 0) != 0) std::_Exit(3);
  std::atomic<bool> entered{false};
  std::thread writer([&] {
    if (!keptFileWrites::enter()) std::_Exit(1);
    entered = true;
    std::this_thread::sleep_for(std::chrono::seconds(30));
  });
  writer.detach();
  while (!entered) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  keptFileWrites::close();
  if (keptFileWrites::waitUntil(keptFileWrites::monotonicMicros() + 50000)) std::_Exit(4);
  const double waited = std::chrono::duration<double>(Clock::now() - start).count();
  std::_Exit(waited >= 0.045 && waited < 0.3 ? 0 : 2);
}

}  // namespace

TEST(keptFileWritesDeathTest, AStopWaitsForTheWritesUnderWayAndLetsNoneStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stopWaitsForTheWriteUnderWay(), testing::ExitedWithCode(0), "");
  for (unsigned long slack : {0ul, 2000000ul}) {
    SCOPED_TRACE("timer slack " + std::to_string(slack) + " ns");
    EXPECT_EXIT(stopWaitsNoLongerThanItsTime(slack), testing::ExitedWithCode(0), "");
  }
}
