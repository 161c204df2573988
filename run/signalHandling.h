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
// the temporary files and the partial files of the data set under way are removed and the
// spectrum, tree and batch-list files cut back to their last complete data set first
// (run/stopCleanup.h), its last line says what they hold, then the status is 128 plus the signal.

// Seconds a stop may take before the process ends at once.
inline constexpr unsigned kStopGraceSeconds = 5;

// Ignores SIGXFSZ. Called once at start-up.
void ignoreFileSizeSignal();

// While alive, SIGINT and SIGTERM ask the run to stop instead of ending the process; the
// destructor restores the dispositions it found, or, after a stop, leaves both signals ignored
// (the process is about to end with 128 + the signal, whatever comes then). A signal ignored when
// the program started (a background job's SIGINT) stays ignored. Made once, by the program's entry.
//
// The stop signals (and SIGALRM, the end of the grace) are blocked on the thread that makes the
// section and so on every thread made after it (each starts with its maker's mask): a thread of
// its own waits for them and passes each one on to the main thread at once (as a real-time
// signal, which is never merged with another), whose handler acts on it between its own steps.
// So the stop's clean-up runs on the main thread alone, and a second signal that comes while
// every other thread is busy and the main thread waits for a processor is still a second signal.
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
  struct sigaction previousNotice_ {};
  sigset_t previousMask_ {};
  bool threadMade_ = false;
};

// Called first by each thread of a parallel region (TThreadTeam::enterThread): the stop signals
// stay blocked on it (a thread made before the section blocks them here).
void keepStopSignalsBlocked() noexcept;

// numThreads threads (0: as many as OpenMP offers) for the steps a lower layer shares out, with
// the rule above.
TThreadTeam stopAwareTeam(int numThreads);

// The end of what a stop that cannot wait says on the error stream ("...: <text>; temporary and
// partial files removed"): what the files of the run hold then (run/stopCleanup.h keeps it with the
// states of the files, so that it says what the cut leaves). Made here, before any signal.
struct HeldFiles {
  bool projectFiles = false;  // the run writes project files, listed in batchList
  std::string batchList;
  long listed = 0;       // project files listed (or data sets complete, without project files)
  long spectra = -1;     // data sets the spectrum files hold; -1: the run writes none
  bool spectrumDirectories = false;  // one directory per data set and replicate (-j)
  long trees = -1;       // data sets the tree files hold; -1: the run writes none
};
// "the project files listed in \"b\" are complete (4 data sets); the spectrum and tree files hold
// 4 data sets", or with -x "the 4 data sets before it are complete", ...: a clause, lower case.
std::string heldFilesText(const HeldFiles& held);

// The exit status of a run stopped by a signal: 128 + its number; 0 when no signal stopped it.
int interruptedStatus();

// "SIGINT", "SIGTERM", or "signal N".
std::string signalName(int sig);
