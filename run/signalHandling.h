#pragma once

#include <csignal>
#include <string>

// The signals the program handles itself.
//
// SIGXFSZ (a file grown past the shell's file-size limit) is ignored for the whole process, so
// that the write fails and the writer reports it: the run ends with its message and status 1.
//
// SIGINT and SIGTERM during a data run ask it to stop between two chromosomes
// (foundation/interruption.h): the data set under way is given up as after a failure, its
// temporary files and partial project file removed, and the program ends with status 128 plus the
// signal number; the project files listed in the batch list are complete. A second signal ends the
// process at once, as the signal does by default. Elsewhere the signals keep their default action.

// Ignores SIGXFSZ. Called once at start-up.
void ignoreFileSizeSignal();

// While alive, SIGINT and SIGTERM note a request to stop instead of ending the process; the
// destructor restores the dispositions it found.
class InterruptibleSection {
 public:
  InterruptibleSection();
  ~InterruptibleSection();
  InterruptibleSection(const InterruptibleSection&) = delete;
  InterruptibleSection& operator=(const InterruptibleSection&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// The exit status of a run stopped by a signal: 128 + its number; 0 when no signal stopped it.
int interruptedStatus();

// "SIGINT", "SIGTERM", or "signal N".
std::string signalName(int sig);
