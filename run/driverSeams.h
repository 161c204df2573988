#pragma once

// main's calls into entry points that other subsystems provide. While an entry point is not yet
// part of the program, its wrapper prints "<what> is not available in this build" on std::cerr and
// returns 0, so choosing that mode ends with exit status 1 instead of a silent success. Each
// wrapper becomes a plain forwarding call once its entry point exists.

#include <fstream>

#include "foundation/my_string.h"

class TSimSettings;

// Estimation file into the master settings (parameter model and names). 1, or 0 after a message.
int callReadEstimationFile(TSimSettings& master, const my_string& estName);
// Definition file into the master settings; sets its numDefinitionRows. 1, or 0 after a message.
int callReadDefinitionFile(TSimSettings& master, const my_string& defName, const my_string& tplName,
                           bool simpleOnly);
// Notes whether the template holds FREQ data. 1, or 0 after a message.
int callScanTplFile(TSimSettings& master, const my_string& tplName);
