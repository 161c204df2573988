#pragma once

#include <cstdint>
#include <iosfwd>

#include "foundation/my_string.h"

// Kind of a TException: how its message is introduced when written.
enum EXCEPTION : int32_t { EXCEPTION_WARNING = 0, EXCEPTION_ERROR = 1, EXCEPTION_FATAL = 2 };

// Exception of the parameter model: a message and its kind. Thrown by value.
class TException {
public:
  my_string message;
  EXCEPTION kind;

  TException(const my_string& text, EXCEPTION exceptionKind) : message(text), kind(exceptionKind) {}
};

// Writes "\nERROR: " (kind 1), "\nFATAL ERROR: " (kind 2) or "\nWARNING: " (any other kind),
// then the message.
std::ostream& operator<<(std::ostream& os, const TException& e);
