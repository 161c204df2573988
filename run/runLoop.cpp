#include "run/runLoop.h"

#include <iostream>

#include "run/TSimSettings.h"
#include "run/commandLine.h"
#include "run/driverSeams.h"

int prepareMasterSettings(const RunOptions& o, TSimSettings& master) {
  if (!o.hasTemplate) return 1;
  if (o.hasEstimation && !callReadEstimationFile(master, o.estFileName)) {
    std::cerr << "Problems in reading estimation file \"" << o.estFileName << "\", aborting computations\n";
    return 0;
  }
  if (o.hasDefinition && !callReadDefinitionFile(master, o.defFileName, o.tplFileName, o.simpleParamsOnly)) {
    std::cerr << "Problems in reading definition file \"" << o.defFileName << "\", aborting computations\n";
    return 0;
  }
  return callScanTplFile(master, o.tplFileName);
}

int performRuns(const RunOptions&, const TSimSettings&, long, const ProgramClock&) {
  std::cerr << "Simulation runs are not available in this build" << std::endl;
  return 1;
}
