#pragma once

// The template and parameter files of the run settings' template forms
// (run/TSimSettings_templates.cpp), shared with the forms that have no caller in the program
// (dormant/TSimSettings_dormant.cpp).

#include <string>

#include "foundation/my_string.h"

class TParamValues;
class TSimSettings;

namespace templateFiles {

// Writes text to path (truncating). false after a message.
bool writeTextFile(const std::string& path, const std::string& text);
// The text of template tpl with the parameter names of s replaced by the texts of row. false
// after a message when the row is shorter than the names.
bool substituteRow(const TSimSettings& s, const std::string& tpl, const std::string& text, const TParamValues& row,
                   std::string& result);
// "<template base name>_maxL.par", in the current directory.
std::string bestParFileName(const my_string& tplParFileName);
// Reads the template tpl for the forms that run inside the output directory (tpl itself when
// absolute, else "../" + tpl). false after a message.
bool readTemplateFromOutputDirectory(const my_string& tpl, std::string& text);

}  // namespace templateFiles
