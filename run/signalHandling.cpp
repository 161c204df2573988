#include "run/signalHandling.h"

#include <omp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "foundation/interruption.h"
#include "run/asyncSafeText.h"
#include "run/stopCleanup.h"

namespace {

pthread_t mainThread{};
pthread_t signalThread{};
std::atomic<bool> sectionActive{false};

// The signal that brings a stop signal to the main thread, with the stop signal as its value: a
// real-time signal, so that each one is kept however many come before the main thread runs.
int noticeSignal() noexcept { return SIGRTMIN; }
// The signal that ends the thread that takes the stop signals.
int quitSignal() noexcept { return SIGRTMIN + 1; }

sigset_t stopSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGALRM}) sigaddset(&set, sig);
  return set;
}

void say(const char* text) noexcept { (void)asyncSafe::writeAll(STDERR_FILENO, text, asyncSafe::length(text)); }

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
    number[asyncSafe::formatDigits(remover, number)] = '\0';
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

// The stop signal `sig` goes to the main thread, which acts on it.
void passToMainThread(int sig) noexcept {
  sigval value{};
  value.sival_int = sig;
  (void)pthread_sigqueue(mainThread, noticeSignal(), value);
}

// On the main thread, for each stop signal taken, in the order they came. The handler leaves
// errno as it found it: the code it interrupts may be about to read it.
extern "C" void onStopNotice(int, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (info->si_code == SI_QUEUE && info->si_pid == ::getpid()) {
    const int sig = info->si_value.sival_int;
    if (sig == SIGALRM) {
      // The stop still under way when its time is up (an alarm nobody asked for is passed by).
      if (interruptionSignal() != 0) stopAtOnce(interruptionSignal(), "stopped at once: the stop took too long");
    } else {
      if (interruptionSignal() != 0) stopAtOnce(sig, "stopped at once by a second signal");
      requestInterruption(sig);
      say(stoppingText(sig));
      ::alarm(kStopGraceSeconds);
    }
  }
  errno = savedErrno;
}

// A stop signal that reaches a thread that does not block it (one made before the section) is
// passed on likewise.
extern "C" void onStrayStopSignal(int sig) {
  const int savedErrno = errno;
  passToMainThread(sig);
  errno = savedErrno;
}

// The thread that takes the stop signals asks to run at once when it is woken, however busy the
// processors are: a second signal that comes before it took the first would be merged with it.
// A real-time priority where the system grants it (it sleeps but for a few microseconds per
// signal), else a short time slice (Linux 6.12 and later), which lets a thread woken from sleep
// take the processor from one that is running; else as any thread.
void askToRunAtOnce() noexcept {
  const sched_param fifo{1};
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0) return;
  struct {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
  } attributes{};
  attributes.size = sizeof attributes;
  attributes.policy = SCHED_OTHER;
  attributes.runtime = 100000;  // ns: the shortest slice allowed
  (void)::syscall(SYS_sched_setattr, 0, &attributes, 0u);
}

// The thread that takes the stop signals: it waits for them, and passes each on at once, so that
// a second signal is never merged with the first while the main thread waits for a processor.
void* takeStopSignals(void*) {
  askToRunAtOnce();
  sigset_t waited = stopSignals();
  sigaddset(&waited, quitSignal());
  for (;;) {
    siginfo_t info;
    const int sig = sigwaitinfo(&waited, &info);
    if (sig == quitSignal()) return nullptr;
    if (sig > 0) passToMainThread(sig);
  }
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
  // Blocked on this thread, and so on every thread made from here on (a thread starts with the
  // mask of the one that makes it), but the one that waits for them.
  sigset_t blocked = stopSignals();
  sigaddset(&blocked, quitSignal());
  pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
  struct sigaction action {};
  // The handlers never interrupt one another.
  action.sa_mask = stopSignals();
  sigaddset(&action.sa_mask, noticeSignal());
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  action.sa_sigaction = onStopNotice;
  sigaction(noticeSignal(), &action, &previousNotice_);
  action.sa_flags = SA_RESTART;
  action.sa_handler = onStrayStopSignal;
  // A signal ignored when the program started (a background job's SIGINT) stays ignored.
  for (auto [sig, previous] : {std::pair{SIGINT, &previousInt_}, std::pair{SIGTERM, &previousTerm_}}) {
    sigaction(sig, nullptr, previous);
    if (previous->sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  sigaction(SIGALRM, &action, &previousAlarm_);
  sectionActive.store(true);
  if (pthread_create(&signalThread, nullptr, takeStopSignals, nullptr) == 0) {
    threadMade_ = true;
    // Named before any other thread is made: a look at the process's threads tells it from the
    // others from the start.
    pthread_setname_np(signalThread, "lorvane-signals");
  } else {
    // Without the thread, the signals come to this thread's handler.
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

InterruptibleSection::~InterruptibleSection() {
  ::alarm(0);
  if (threadMade_) {
    pthread_kill(signalThread, quitSignal());
    pthread_join(signalThread, nullptr);
  }
  sectionActive.store(false);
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
  // A notice that comes late finds nothing to do.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(noticeSignal(), &ignore, nullptr);
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void keepStopSignalsBlocked() noexcept {
  thread_local bool blocked = false;
  if (blocked || !sectionActive.load()) return;
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  blocked = true;
}

TThreadTeam stopAwareTeam(int numThreads) {
  TThreadTeam team;
  team.threads = numThreads > 0 ? numThreads : omp_get_max_threads();
  team.enter = &keepStopSignalsBlocked;
  return team;
}

std::string heldFilesText(const HeldFiles& held) {
  auto dataSets = [](long n) { return std::to_string(n) + (n == 1 ? " data set" : " data sets"); };
  std::string text = held.projectFiles ? "the project files listed in \"" + held.batchList + "\" are complete (" +
                                             dataSets(held.listed) + ")"
                                       : "the " + dataSets(held.listed) + " before it are complete";
  const std::string spectrumFiles = held.spectrumDirectories ? "the spectrum directories" : "the spectrum files";
  if (held.spectra >= 0 && held.spectra == held.trees) {
    text += std::string(held.spectrumDirectories ? "; the spectrum directories and the tree files hold "
                                                 : "; the spectrum and tree files hold ") +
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
