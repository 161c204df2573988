/*
 * Builds rows of value texts. The parameter constructor fills the texts and modelValues together,
 * index for index.
 */
#include "estimation/TParamValues.h"

TParamValues::TParamValues() : values(0, 10) {}

TParamValues::TParamValues(int width) : values(width, 10) {}

TParamValues::TParamValues(const MY_TArrayAsVector<TParameter>& params) : values(params.count, 10) {
  modelValues.reserve(params.count);
  for (int i = 0; i < params.count; ++i) {
    values.Add(params[i].valueText());
    modelValues.push_back(params[i].value);
  }
}

// Turns the array's Add result into a flag: zero means the text was not appended.
bool TParamValues::add(const my_string& text) { return values.Add(text) != 0; }
