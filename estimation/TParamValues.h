#pragma once

#include "estimation/TParameter.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/my_string.h"

// One row of value texts, one per template parameter name, substituted into a template.
class TParamValues {
public:
  MY_TArrayAsVector<my_string> values;

  TParamValues();
  // One text per parameter, in array order (TParameter::valueText: "%i" or "%.8e").
  explicit TParamValues(const MY_TArrayAsVector<TParameter>& params);

  int size() const { return values.count; }
  my_string& operator[](int i) { return values[i]; }
  const my_string& operator[](int i) const { return values[i]; }
  // Appends a text; false when the row cannot grow.
  bool add(const my_string& text);
};
