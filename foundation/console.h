#pragma once

// Progress messages on standard output: on unless -q is given, and off while a maximisation runs
// its evaluations, whose simulations print nothing. Read anywhere; written only through
// setConsoleOutput, outside every parallel region.

#include "foundation/processWide.h"

inline bool consoleOutput = true;

inline void setConsoleOutput(bool on) { setProcessWide(consoleOutput, on); }
