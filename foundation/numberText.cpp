#include "foundation/numberText.h"

char* writeFixedSlow(char* first, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // std::to_chars in fixed notation with a precision rounds the exact binary value as printf does.
  return std::to_chars(first, first + fixedTextRoom(decimals), value, std::chars_format::fixed, decimals).ptr;
}
