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
// removed, and the process ends. `why` is said, then what the files hold and what became of the
// temporary files.
[[noreturn]] void stopAtOnce(int sig, const char* why) noexcept {
  int remover = stopCleanup::removeAll();
  if (remover == 0) remover = stopCleanup::removerAtWork();  // one the stop before it made
  say(why);
  const char* held = stopCleanup::heldText();
  if (held[0] != '\0') {
    say(": ");
    say(held);
    say(";");
  } else {
    say(":");
  }
  if (remover > 0) {
    char number[24];
    stopCleanup::decimalText(remover, number);
    say(" partial files removed; process ");
    say(number);
    say(" removes the temporary files\n");
  } else {
    say(" temporary and partial files removed\n");
  }
  // A write of the run's threads that outlasted the stop's wait lands before this, not after.
  stopCleanup::cutKeptFiles();
  ::_exit(128 + (sig > 0 ? sig : SIGTERM));
}

// A stop signal that reaches another thread than the main one (a thread OpenMP made, before it
// blocked them) goes on to the main thread, which acts on it.
bool passedToMainThread(int sig) noexcept {
  if (!mainThreadKnown.load() || pthread_equal(pthread_self(), mainThread)) return false;
  (void)pthread_kill(mainThread, sig);
  return true;
}

// The handlers leave errno as they found it: the code they interrupt may be about to read it.
extern "C" void onStopSignal(int sig) {
  const int savedErrno = errno;
  if (!passedToMainThread(sig)) {
    if (interruptionSignal() != 0) stopAtOnce(sig, "stopped at once by a second signal");
    requestInterruption(sig);
    say(stoppingText(sig));
    ::alarm(kStopGraceSeconds);
  }
  errno = savedErrno;
}

extern "C" void onStopTimeout(int sig) {
  const int savedErrno = errno;
  if (!passedToMainThread(sig) && interruptionSignal() != 0) {
    stopAtOnce(interruptionSignal(), "stopped at once: the stop took too long");
  }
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

void blockStopSignalsOffMainThread() noexcept {
  thread_local bool blocked = false;
  if (blocked || !mainThreadKnown.load() || pthread_equal(pthread_self(), mainThread)) return;
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  blocked = true;
}

TThreadTeam stopAwareTeam(int numThreads) {
  TThreadTeam team;
  team.threads = numThreads > 0 ? numThreads : omp_get_max_threads();
  team.enter = &blockStopSignalsOffMainThread;
  return team;
}

std::string heldFilesText(const HeldFiles& held) {
  auto dataSets = [](long n) { return std::to_string(n) + (n == 1 ? " data set" : " data sets"); };
  std::string text = held.projectFiles ? "the project files listed in \"" + held.batchList + "\" are complete (" +
                                             dataSets(held.listed) + ")"
                                       : "the " + dataSets(held.listed) + " before it are complete";
  const std::string spectrumFiles = held.spectrumDirectories ? "the spectrum directories" : "the spectrum files";
  if (held.spectra >= 0 && held.spectra == held.trees) {
    text += "; " + spectrumFiles + (held.spectrumDirectories ? " and the tree files hold " : " and tree files hold ") +
            dataSets(held.spectra);
  } else {
    if (held.spectra >= 0) text += "; " + spectrumFiles + " hold " + dataSets(held.spectra);
    if (held.trees >= 0) text += "; the tree files hold " + dataSets(held.trees);
  }
  return text;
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
