#pragma once

// Substitution of parameter names by value texts in template text.
//
// A name stands in a template as a whole token: it begins at the start of the text or after a
// character that cannot belong to a name, and ends at the end of the text or before such a
// character. Characters that cannot belong to a name are blanks, control characters and the
// operator characters of equations (+ - * / % ( ) ? : < > ! =). So a parameter E never touches
// "FREQ" or "1e-05", and N never touches "NPOP".

#include <string>
#include <string_view>
#include <vector>

// True for a character that can belong to a parameter name.
bool isTemplateNameChar(char c);

// The text with every whole-token occurrence of names[i] replaced by values[i], in one pass over
// text: an inserted value is never searched again. Where names of different lengths match at one
// place the longest wins; empty names never match. values holds at least as many entries as
// names. uses, when given, receives the number of replacements of each name.
std::string substituteParameterNames(std::string_view text, const std::vector<std::string>& names,
                                     const std::vector<std::string>& values, std::vector<int>* uses = nullptr);
