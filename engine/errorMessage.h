#pragma once

#include <iostream>

// Writes a message on std::cerr inside the program's one unnamed critical section, so that lines
// from parallel batches do not interleave. `write` receives the stream. Never call it while
// holding that section (it is not re-entrant).
template <class Write>
void writeErrorMessage(Write&& write) {
#pragma omp critical
  {
    write(std::cerr);
  }
}
