#pragma once

// The console flag (consoleOutput, -q) is the one process-wide switch a test may need to change:
// progress lines would fill the test output. Off for the life of the object, then as it was.

#include "foundation/console.h"

struct QuietConsole {
  bool saved = consoleOutput;
  QuietConsole() { setConsoleOutput(false); }
  ~QuietConsole() { setConsoleOutput(saved); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;
};
