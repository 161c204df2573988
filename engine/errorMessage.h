#pragma once

#include <iostream>

#include "foundation/interruption.h"

// Writes a message on std::cerr inside the program's one unnamed critical section, so that lines
// from parallel batches do not interleave. `write` receives the stream. Never call it while
// holding that section (it is not re-entrant). Once a signal asked the run to stop, the work under
// way gives up as after a failure: what it would say then is the stop, which the run says itself.
template <class Write>
void writeErrorMessage(Write&& write) {
  if (stopRequested()) return;
#pragma omp critical
  {
    write(std::cerr);
  }
}
