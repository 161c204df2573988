#pragma once

// The whole program: settles the command line (or the run file), fixes the seed, seeds the batch
// generators, writes "seed.txt" and performs the runs. Returns the exit status: 0 after a complete
// execution or -v, 1 after a refused option, an unreadable input or a failed step (its message
// is on std::cerr). Never calls exit().
int lorvaneMain(int argc, char** argv);
