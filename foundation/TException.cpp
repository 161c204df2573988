/*
 * Writes a TException to a stream: a kind label on a new line, then the message.
 */
#include "foundation/TException.h"

#include <ostream>

std::ostream& operator<<(std::ostream& os, const TException& e) {
  switch (e.kind) {
    case EXCEPTION_ERROR:
      os << "\nERROR: ";
      break;
    case EXCEPTION_FATAL:
      os << "\nFATAL ERROR: ";
      break;
    // Kind 0, or any value outside the enum, reads as a warning.
    default:
      os << "\nWARNING: ";
      break;
  }
  return os << e.message;
}
