#pragma once

// An output file stream that keeps the system's reason (errno) for its first failed open, write
// or close, which a std::ofstream forgets: the writes may be made on any thread (one at a time, as
// TOrderedPieces makes them) and the failure said later by the file's owner, with the file's name
// and the reason. Otherwise a std::ofstream: buffered, its state set by a failed write.

#include <atomic>
#include <fstream>
#include <ostream>
#include <string>

class TOutputFile : public std::ostream {
public:
  TOutputFile() : std::ostream(nullptr) { rdbuf(&buf_); }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  // Closes the file (a failure is not said: call close() to know).
  ~TOutputFile() override { buf_.close(); }

  // Opens path for writing with `mode` (out added); the stream's state and error() are cleared on
  // success. False
  // when the file cannot be opened: the stream fails and error() says why.
  bool open(const std::string& path, std::ios::openmode mode = std::ios::out | std::ios::trunc);
  bool is_open() const { return buf_.is_open(); }
  // Writes what is buffered and closes the file. False (the stream failed) when that or any
  // write before failed.
  bool close();
  // Closes the file without writing what is buffered: nothing more reaches it, whatever the
  // stream's state (the file is then cut back, or removed, by its path).
  void abandon();
  // The errno of the first failure; 0 while none failed (or the system gave no reason).
  int error() const { return buf_.error.load(); }
  // ": " and the system's text for error(), or "" when there is none: the end of a message.
  std::string reason() const;

private:
  // The file buffer of the standard library, noting errno when a write to the file fails.
  class Buffer : public std::filebuf {
  public:
    std::atomic<int> error{0};
    void note(bool failed);
    // The put area empty: what it held is dropped.
    void drop() { setp(pbase(), epptr()); }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
  };
  Buffer buf_;
};
