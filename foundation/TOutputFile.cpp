/*
 * Keeps the errno of the first failed file operation: each buffer override clears errno, calls the
 * standard file buffer, and notes errno when that call reports failure.
 */
#include "foundation/TOutputFile.h"

#include <cerrno>

#include "foundation/messageText.h"

void TOutputFile::Buffer::note(bool failed) {
  if (!failed || errno == 0) return;
  int none = 0;
  // Only the first nonzero errno is stored; later failures, from any thread, leave it unchanged.
  error.compare_exchange_strong(none, errno);
}

TOutputFile::Buffer::int_type TOutputFile::Buffer::overflow(int_type c) {
  // Cleared first so that an errno left by an earlier, unrelated call is never taken as this
  // call's reason.
  errno = 0;
  const int_type r = std::filebuf::overflow(c);
  note(traits_type::eq_int_type(r, traits_type::eof()));
  return r;
}

std::streamsize TOutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
  errno = 0;
  const std::streamsize r = std::filebuf::xsputn(s, n);
  note(r < n);
  return r;
}

int TOutputFile::Buffer::sync() {
  errno = 0;
  const int r = std::filebuf::sync();
  note(r != 0);
  return r;
}

bool TOutputFile::open(const std::string& path, std::ios::openmode mode) {
  if (buf_.is_open()) buf_.close();
  errno = 0;
  if (!buf_.open(path, mode | std::ios::out)) {
    buf_.note(true);
    setstate(std::ios::failbit);
    return false;
  }
  // A reopened file starts with no error recorded.
  buf_.error = 0;
  clear();
  return true;
}

bool TOutputFile::close() {
  if (!buf_.is_open()) return static_cast<bool>(*this);
  errno = 0;
  // The last write of the buffer goes through overflow(), which notes a failure.
  if (!buf_.close()) {
    buf_.note(true);
    setstate(std::ios::failbit);
  }
  return static_cast<bool>(*this);
}

void TOutputFile::abandon() {
  buf_.drop();
  buf_.close();
}

std::string TOutputFile::reason() const { return reasonText(error()); }
