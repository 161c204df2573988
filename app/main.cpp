// The lorvane executable: the whole program (run/lorvaneMain.h) with the maximum-likelihood
// estimation (maximisation/) handed to the run loop, which cannot call the layer above it.

#include "maximisation/performBrenMinimization.h"
#include "run/lorvaneMain.h"

int main(int argc, char** argv) { return lorvaneMain(argc, argv, &performBrenMinimization); }
