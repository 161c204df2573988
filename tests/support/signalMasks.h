#pragma once

// The blocked signals of a process, as /proc shows them: what a test of the stop looks at to know
// which process or thread can take a stop signal.

#include <fstream>
#include <string>

// The blocked signals of process (or thread) pid: SigBlk of /proc/<pid>/status, bit n - 1 for
// signal n; 0 when it is gone.
inline unsigned long long blockedSignals(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}
