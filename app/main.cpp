// The lorvane executable: the whole program (run/lorvaneMain.h) with the maximum-likelihood
// estimation (maximisation/) installed in the run loop, which cannot call the layer above it.

#include "maximisation/performBrenMinimization.h"
#include "run/driverSeams.h"
#include "run/lorvaneMain.h"

int main(int argc, char** argv) {
  maximisationDriver = &performBrenMinimization;
  return lorvaneMain(argc, argv);
}
