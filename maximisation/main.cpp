// The lorvane executable: the whole program (run/lorvaneMain.h) with the maximum-likelihood
// estimation of this layer installed in the run loop. The executable sits above every library,
// so its one source file lives with the highest one.

#include "maximisation/performBrenMinimization.h"
#include "run/driverSeams.h"
#include "run/lorvaneMain.h"

int main(int argc, char** argv) {
  maximisationDriver = &performBrenMinimization;
  return lorvaneMain(argc, argv);
}
