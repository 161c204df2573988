// Template and definition files of the run settings. Not built yet: a run from a template stops
// with a message instead of simulating something else.

#include <iostream>

#include "run/TSimSettings.h"

int TSimSettings::drawParametersFromDistributions() {
  std::cerr << "TSimSettings::drawParametersFromDistributions(): estimation files are not available yet"
            << std::endl;
  return 0;
}

int TSimSettings::createParFileFromTemplateFile(const my_string& tpl, const my_string&, int) {
  std::cerr << "TSimSettings::createParFileFromTemplateFile(): template files are not available yet (\"" << tpl
            << "\")" << std::endl;
  return 0;
}
