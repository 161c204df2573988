#include "run/signalHandling.h"

#include <utility>

#include "foundation/interruption.h"

namespace {

// Only async-signal-safe steps: an atomic store, or sigaction and raise for a second signal.
extern "C" void onStopSignal(int sig) {
  if (interruptionSignal() != 0) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(sig, &defaultAction, nullptr);
    raise(sig);
    return;
  }
  requestInterruption(sig);
}

}  // namespace

void ignoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

InterruptibleSection::InterruptibleSection() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal ignored when the program started (a background job's SIGINT) stays ignored.
  for (auto [sig, previous] : {std::pair{SIGINT, &previousInt_}, std::pair{SIGTERM, &previousTerm_}}) {
    sigaction(sig, nullptr, previous);
    if (previous->sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
}

InterruptibleSection::~InterruptibleSection() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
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
