/*
 * The first stop signal wins: the compare-exchange writes only while the note is still 0.
 */
#include "foundation/interruption.h"

void requestInterruption(int signal) noexcept {
  int none = 0;
  interruptionDetail::stopSignal.compare_exchange_strong(none, signal);
}

int interruptionSignal() noexcept { return interruptionDetail::stopSignal.load(); }
