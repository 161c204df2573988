#pragma once

#include <csignal>
#include <string>

#include "foundation/threadTeam.h"

// The signals the program handles itself.
//
// SIGXFSZ (a file grown past the shell's file-size limit) is ignored for the whole process, so
// that the write fails and the writer reports it: the run ends with its message and status 1.
//
// SIGINT and SIGTERM, from the start of the program to its end, ask every kind of run to stop
// (foundation/interruption.h): the handler says "stopping: ..." on the error stream at once, and
// the run stops within about a second wherever it is, leaving what a finished run of fewer data
// sets or rows leaves; the program ends with status 128 plus the signal number. A second signal,
// or a stop still under way kStopGraceSeconds after the first signal, ends the process at once:
// the temporary files and the partial project file are removed and the spectrum and tree files cut
// back to their complete part first (run/stopCleanup.h), then the status is 128 plus the signal.

// Seconds a stop may take before the process ends at once.
inline constexpr unsigned kStopGraceSeconds = 5;

// Ignores SIGXFSZ. Called once at start-up.
void ignoreFileSizeSignal();

// While alive, SIGINT and SIGTERM ask the run to stop instead of ending the process; the
// destructor restores the dispositions it found, or, after a stop, leaves both signals ignored
// (the process is about to end with 128 + the signal, whatever comes then). A signal ignored when
// the program started (a background job's SIGINT) stays ignored. Made once, by the program's entry.
class InterruptibleSection {
 public:
  InterruptibleSection();
  ~InterruptibleSection();
  InterruptibleSection(const InterruptibleSection&) = delete;
  InterruptibleSection& operator=(const InterruptibleSection&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousAlarm_ {};
};

// The stop signals' handlers run on the main thread (the one that made the InterruptibleSection),
// between its own steps, never on a worker. OpenMP makes and ends the threads of its pool as the
// sizes of the regions change, and a new thread starts with the mask of the thread that made it;
// so every parallel region takes the same shape (TThreadTeam):
//
// Called by the main thread just before it starts a parallel region: it blocks SIGINT, SIGTERM
// and SIGALRM, so that every thread the region makes starts with them blocked.
void holdStopSignalsForNewThreads() noexcept;
// Called first by each thread of a parallel region, whether it gets work or not: the main thread
// takes its own mask back (a signal that came meanwhile is handled then); every other thread
// blocks SIGINT, SIGTERM and SIGALRM for its life.
void keepStopSignalsOnMainThread() noexcept;

// numThreads threads (0: as many as OpenMP offers) for the steps a lower layer shares out, with
// the two steps above.
TThreadTeam stopAwareTeam(int numThreads);

// The exit status of a run stopped by a signal: 128 + its number; 0 when no signal stopped it.
int interruptedStatus();

// "SIGINT", "SIGTERM", or "signal N".
std::string signalName(int sig);
