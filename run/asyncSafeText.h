#pragma once

// Small steps a signal handler may take (async-signal-safe, no allocation): texts joined into
// storage made beforehand, numbers written as digits, whole writes, pauses (the monotonic clock
// is keptFileWrites::monotonicMicros).

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace asyncSafe {

inline std::size_t length(const char* s) noexcept {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The decimal digits of value (>= 0) into out (room for 20); their number. No nul is added.
inline int formatDigits(long value, char* out) noexcept {
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 24);
  for (int k = 0; k < n; ++k) out[k] = reversed[n - 1 - k];
  return n;
}

// Appends text to dst, which holds *n characters and room for `room` with its nul; false (dst
// unchanged past what fitted, still ended) when it does not fit.
inline bool append(char* dst, std::size_t room, std::size_t* n, const char* text) noexcept {
  for (std::size_t k = 0; text[k] != '\0'; ++k) {
    if (*n + 1 >= room) {
      dst[*n] = '\0';
      return false;
    }
    dst[(*n)++] = text[k];
  }
  dst[*n] = '\0';
  return true;
}

// Appends the digits of value (>= 0).
inline bool appendNumber(char* dst, std::size_t room, std::size_t* n, long value) noexcept {
  char digits[24];
  digits[formatDigits(value, digits)] = '\0';
  return append(dst, room, n, digits);
}

// Writes all of data to fd (a write cut short by a signal goes on); false on failure.
inline bool writeAll(int fd, const char* data, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

inline void sleepMicros(long micros) noexcept {
  const timespec pause{micros / 1000000L, (micros % 1000000L) * 1000L};
  ::nanosleep(&pause, nullptr);
}

}  // namespace asyncSafe
