#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/interruption.h"
#include "run/signalHandling.h"
#include "run/stopCleanup.h"
#include "runTestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Ended {
  int status = -1;      // exit status, -1 when the process did not exit by itself
  double seconds = 0;   // from the first signal to the end
  std::string err;      // its error stream
};

// A process that takes SIGINT and SIGTERM as the program does, notes `partial` as the project file
// under way, receives `signals` (each one once the one before is taken), then never looks at the
// note again.
Ended runStuckProcess(const fs::path& dir, const fs::path& partial, std::initializer_list<int> signals) {
  const fs::path errPath = dir / "stderr.txt";
  const std::string partialPath = partial.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(errPath.c_str(), "w", stderr)) _exit(127);
    const InterruptibleSection section;
    stopCleanup::setPartialFile(partialPath);
    for (int sig : signals) {
      kill(getpid(), sig);
      for (int k = 0; k < 2000 && interruptionSignal() == 0; ++k) usleep(1000);
    }
    for (;;) pause();
  }
  Ended e;
  int status = 0;
  for (int k = 0; k < 4000; ++k) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    usleep(5000);
  }
  if (e.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  e.err = readWholeFile(errPath);
  return e;
}

}  // namespace

// The first signal is acknowledged at once and noted; a second one, or a stop still under way
// kStopGraceSeconds later, removes the project file under way and ends the process with 128 + the
// signal.
TEST(SignalHandling, ASecondSignalOrAStopThatTakesTooLongEndsTheProcessWithoutPartialFiles) {
  const fs::path dir = fs::temp_directory_path() / ("lorvane_signals_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path partial = dir / "m_1_1.vlp";

  std::ofstream(partial) << "partial";
  const Ended second = runStuckProcess(dir, partial, {SIGTERM, SIGTERM});
  EXPECT_EQ(second.status, 128 + SIGTERM) << second.err;
  EXPECT_LT(second.seconds, kStopGraceSeconds);
  EXPECT_NE(second.err.find("stopping: SIGTERM received"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("stopped at once by a second signal"), std::string::npos) << second.err;
  EXPECT_FALSE(fs::exists(partial));

  std::ofstream(partial) << "partial";
  const Ended slow = runStuckProcess(dir, partial, {SIGINT});
  EXPECT_EQ(slow.status, 128 + SIGINT) << slow.err;
  EXPECT_GE(slow.seconds, kStopGraceSeconds - 0.5);
  EXPECT_LT(slow.seconds, kStopGraceSeconds + 10);
  EXPECT_NE(slow.err.find("stopping: SIGINT received"), std::string::npos) << slow.err;
  EXPECT_NE(slow.err.find("the stop took too long"), std::string::npos) << slow.err;
  EXPECT_FALSE(fs::exists(partial));
  fs::remove_all(dir);
}

// A first signal is acknowledged on the error stream by the handler, whose write may fail (here on
// a closed stream): the code it interrupted finds errno as it left it.
TEST(SignalHandling, TheHandlerLeavesErrnoAsItFoundIt) {
  const pid_t pid = fork();
  if (pid == 0) {
    const InterruptibleSection section;
    ::close(STDERR_FILENO);
    errno = EDOM;
    kill(getpid(), SIGTERM);  // a call that succeeds leaves errno alone
    // The handler interrupts this loop, which touches no errno of its own.
    for (long k = 0; interruptionSignal() == 0 && k < 20000000000L; ++k) {
    }
    const int after = errno;
    ::alarm(0);
    _exit(after == EDOM ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "errno changed by the handler";
}

// A stopped program winds down, then ends with 128 + the signal: a second signal that comes while
// it ends (after its runs, during the exit) does not end it by the signal's default action.
TEST(SignalHandling, ASecondSignalAfterTheWindDownKeepsTheStatusOfTheStop) {
  const pid_t pid = fork();
  if (pid == 0) {
    {
      const InterruptibleSection section;
      kill(getpid(), SIGTERM);
      for (int k = 0; k < 2000 && interruptionSignal() == 0; ++k) usleep(1000);
    }
    raise(SIGTERM);
    raise(SIGINT);
    _exit(interruptedStatus());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  }
}

// Two signals 20 ms apart while the main thread cannot act on them (as when it waits for a
// processor on a loaded machine; here it holds back what is passed on to it): the second is still
// a second signal, and ends the process at once once the main thread runs.
TEST(SignalHandling, ASecondSignalIsKeptWhileTheMainThreadCannotTakeIt) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    const InterruptibleSection section;
    sigset_t held;
    sigemptyset(&held);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    kill(getpid(), SIGTERM);
    usleep(20000);
    kill(getpid(), SIGTERM);
    usleep(20000);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    for (int k = 0; k < 2000; ++k) usleep(1000);
    _exit(interruptionSignal() == SIGTERM ? 0 : 1);  // only one of them was taken
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}
