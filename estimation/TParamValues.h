#pragma once

#include <vector>

#include "estimation/TParameter.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

// One row of value texts, one per template parameter name, substituted into a template.
class TParamValues {
public:
  MY_TArrayAsVector<my_string> values;
  // The values of every parameter of the model this row was made from, in model order; empty
  // for a row read as plain text. A run that takes the row gives them back to its model.
  std::vector<double> modelValues;

  TParamValues();
  // An empty row with room for `width` texts (a row of a definition file, held for the whole run).
  explicit TParamValues(int width);
  // One text per parameter, in array order (TParameter::valueText: "%i" or "%.8e"), and their
  // values.
  explicit TParamValues(const MY_TArrayAsVector<TParameter>& params);

  int size() const { return values.count; }
  my_string& operator[](int i) { return values[i]; }
  const my_string& operator[](int i) const { return values[i]; }
  // Appends a text; false when the row cannot grow.
  [[nodiscard]] bool add(const my_string& text);
};
