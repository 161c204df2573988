#include "run/signalHandling.h"

#include <omp.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/interruption.h"
#include "run/stopCleanup.h"

namespace {

pthread_t mainThread{};
std::atomic<bool> mainThreadKnown{false};
// The main thread's mask while it starts a parallel region with the stop signals blocked.
thread_local bool heldForRegion = false;
thread_local sigset_t maskBeforeRegion;

sigset_t stopSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGALRM}) sigaddset(&set, sig);
  return set;
}

void say(const char* text) noexcept {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The texts of the handlers, made before any signal: nothing is allocated in a handler.
const char* stoppingText(int sig) noexcept {
  switch (sig) {
    case SIGINT:
      return "\nstopping: SIGINT received; the run ends with the files of its complete data sets and rows "
             "(a second signal ends it at once)\n";
    case SIGTERM:
      return "\nstopping: SIGTERM received; the run ends with the files of its complete data sets and rows "
             "(a second signal ends it at once)\n";
    default:
      return "\nstopping: the run ends with the files of its complete data sets and rows (a second signal ends "
             "it at once)\n";
  }
}

// Only async-signal-safe steps from here: the files that must not stay partial are mended or
// removed, and the process ends. `why` is said, then what became of the temporary files.
[[noreturn]] void stopAtOnce(int sig, const char* why) noexcept {
  int remover = stopCleanup::removeAll();
  if (remover == 0) remover = stopCleanup::removerAtWork();  // one the stop before it made
  say(why);
  if (remover > 0) {
    char number[24];
    stopCleanup::decimalText(remover, number);
    say(": partial files removed; process ");
    say(number);
    say(" removes the temporary files\n");
  } else {
    say(": temporary and partial files removed\n");
  }
  ::_exit(128 + (sig > 0 ? sig : SIGTERM));
}

// The handlers leave errno as they found it: the code they interrupt may be about to read it.
extern "C" void onStopSignal(int sig) {
  const int savedErrno = errno;
  if (interruptionSignal() != 0) stopAtOnce(sig, "stopped at once by a second signal");
  requestInterruption(sig);
  say(stoppingText(sig));
  ::alarm(kStopGraceSeconds);
  errno = savedErrno;
}

extern "C" void onStopTimeout(int) {
  const int savedErrno = errno;
  if (interruptionSignal() != 0) stopAtOnce(interruptionSignal(), "stopped at once: the stop took too long");
  errno = savedErrno;  // an alarm nobody asked for
}

}  // namespace

void ignoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

InterruptibleSection::InterruptibleSection() {
  mainThread = pthread_self();
  mainThreadKnown.store(true);
  struct sigaction action {};
  // The handlers never interrupt one another.
  action.sa_mask = stopSignals();
  action.sa_flags = SA_RESTART;
  action.sa_handler = onStopSignal;
  for (auto [sig, previous] : {std::pair{SIGINT, &previousInt_}, std::pair{SIGTERM, &previousTerm_}}) {
    sigaction(sig, nullptr, previous);
    if (previous->sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  action.sa_handler = onStopTimeout;
  sigaction(SIGALRM, &action, &previousAlarm_);
}

InterruptibleSection::~InterruptibleSection() {
  ::alarm(0);
  if (interruptionSignal() != 0) {
    // The stopped run is wound down and the process ends with 128 + the signal: a second signal
    // from here on changes nothing (at its default it would end the process by the signal).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, nullptr);
    sigaction(SIGTERM, &ignore, nullptr);
  } else {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  sigaction(SIGALRM, &previousAlarm_, nullptr);
  mainThreadKnown.store(false);
}

void holdStopSignalsForNewThreads() noexcept {
  if (heldForRegion || !mainThreadKnown.load() || !pthread_equal(pthread_self(), mainThread)) return;
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &maskBeforeRegion);
  heldForRegion = true;
}

void keepStopSignalsOnMainThread() noexcept {
  thread_local bool blocked = false;
  if (blocked || !mainThreadKnown.load()) return;
  if (pthread_equal(pthread_self(), mainThread)) {
    // A signal that came meanwhile was kept pending: it is taken here.
    if (heldForRegion) pthread_sigmask(SIG_SETMASK, &maskBeforeRegion, nullptr);
    heldForRegion = false;
    return;
  }
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  blocked = true;
}

TThreadTeam stopAwareTeam(int numThreads) {
  TThreadTeam team;
  team.threads = numThreads > 0 ? numThreads : omp_get_max_threads();
  team.start = &holdStopSignalsForNewThreads;
  team.enter = &keepStopSignalsOnMainThread;
  return team;
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(sig);
  }
}

int interruptedStatus() {
  const int sig = interruptionSignal();
  return sig != 0 ? 128 + sig : 0;
}
