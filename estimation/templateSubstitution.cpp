/*
 * Replaces whole-token names in template text by their value texts in one left-to-right scan. At
 * each place a name may start, every name is tried, and the longest whole-token match is written
 * as its value and skipped. Where no name matches, the character is copied.
 */
#include "estimation/templateSubstitution.h"

#include "estimation/equation.h"

bool isTemplateNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > ' ' && u != 127 && !isEquationOperatorChar(c);
}

std::string substituteParameterNames(std::string_view text, const std::vector<std::string>& names,
                                     const std::vector<std::string>& values, std::vector<int>* uses) {
  if (uses) uses->assign(names.size(), 0);
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    int match = -1;
    // A match may start only where a token starts, so N is never looked for inside NPOP.
    if (i == 0 || !isTemplateNameChar(text[i - 1])) {
      for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const size_t end = i + name.size();
        if (name.empty() || end > text.size() || text.compare(i, name.size(), name) != 0) continue;
        if (end < text.size() && isTemplateNameChar(text[end])) continue;
        if (match < 0 || name.size() > names[match].size()) match = static_cast<int>(k);
      }
    }
    if (match < 0) {
      result += text[i];
      ++i;
      continue;
    }
    result += values[match];
    if (uses) ++(*uses)[match];
    i += names[match].size();
  }
  return result;
}
