#include "foundation/numberText.h"

char* writeFixedSlow(char* first, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // std::to_chars in fixed notation with a precision rounds the exact binary value as printf does.
  return std::to_chars(first, first + fixedTextRoom(decimals), value, std::chars_format::fixed, decimals).ptr;
}

char* writeGeneral(char* first, double value, int precision) {
  if (precision < 1) precision = 1;
  // std::to_chars in general notation with a precision is printf's "%.*g".
  return std::to_chars(first, first + generalTextRoom(precision), value, std::chars_format::general, precision).ptr;
}
