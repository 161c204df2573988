#pragma once

#include "run/driverSeams.h"

// The whole program: settles the command line (or the run file), fixes the seed, writes
// "seed.txt" and performs the runs, -M runs by `maximise` (the maximisation layer's driver; null:
// -M is refused). Returns the exit status: 0 after a complete execution or -v, 1 after a refused
// option, an unreadable input or a failed step (its message is on std::cerr). Never calls exit().
int lorvaneMain(int argc, char** argv, MaximisationDriver maximise);
