#pragma once

// Text made in numbered pieces by several threads at once and written to one stream in number
// order, so that the file is the same whatever the threads. At most `window` pieces are held at a
// time: a thread waits to start piece i until piece i - window is written, and the piece next in
// line is written out as it grows (in steps of flushStep characters), so that memory stays at
// about window pieces whatever their number, and one thread streams its text as it makes it.
// A piece that cannot be made stops the writing there: no piece after it is written, and the
// first such piece in number order gives the message. Of the failed piece itself, the stream holds
// the text it wrote out while it was next in line (makeRoom) and nothing after: a stream whose
// writing failed may end inside a piece, and the caller discards it whole.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/TFirstFailure.h"

class TOrderedPieces {
public:
  // The text of a piece: its first `length` characters; the vector's size is its room.
  struct Piece {
    std::vector<char> text;
    std::size_t length = 0;
  };
  // Characters after which the piece next in line is written out.
  static constexpr std::size_t flushStep = std::size_t{1} << 16;

  // count pieces, numbered from 0, for os; window at least 1. streamFailure: the message when a
  // write fails, to which the system's reason is added; empty: the stream's owner says it.
  TOrderedPieces(std::ostream& os, long count, int window, std::string streamFailure);
  TOrderedPieces(const TOrderedPieces&) = delete;
  TOrderedPieces& operator=(const TOrderedPieces&) = delete;

  // The buffer of piece i, empty, once piece i - window is written (waits until then); null when
  // the writing stopped at an earlier piece (fail). Each piece is claimed once, by the thread that
  // makes it, and pieces are claimed in order of the tasks that make them.
  Piece* claim(long i);
  // Room for at least `room` characters after piece.length in piece i: when piece i is next in
  // line its text so far is written out (length 0), when the writing stopped before it the text
  // is dropped, else the buffer grows. May throw std::bad_alloc.
  void makeRoom(long i, Piece& piece, std::size_t room);
  // Piece i is complete: written, with the complete pieces after it, once the pieces before it are.
  // With writeNow false it is only marked complete, and written by the next complete() or
  // writeCompleted() (a thread that completes pieces of two files marks both before it writes
  // either, so that neither waits while it writes the other).
  void complete(long i, bool writeNow = true);
  // Writes the pieces next in line that are complete, unless another thread is writing them.
  void writeCompleted();
  // Piece i cannot be made: the writing stops at it (what it wrote out already stays in the
  // stream). `message` is kept when i is the first such piece (empty: nothing to say, as after a
  // stop).
  void fail(long i, const std::string& message);
  // Whether the writing stopped at or before piece i: it will not be written.
  bool stoppedBy(long i) const { return failure_.at() <= i; }
  // Whether piece i is next in line (every piece before it written).
  bool isNext(long i) const { return next_.load(std::memory_order_acquire) == i; }

  // Once every thread is done: 1 when every piece was written to a good stream; else 0, after the
  // message of the first failed piece (the stream's failure message when a write failed), on
  // std::cerr.
  [[nodiscard]] int finish();

private:
  struct Slot {
    Piece piece;
    long index = -1;  // the piece it holds, -1 when free
    bool complete = false;
    // The piece it held was written, or the writing stopped: the thread waiting to claim the
    // slot for its next piece goes on (one thread woken per piece written, not every waiter).
    std::condition_variable freed;
  };

  std::ostream& os_;
  long count_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::atomic<long> next_{0};        // the piece next in line
  bool writing_ = false;             // a thread is writing to the stream (set under the lock)
  TFirstFailure failure_;            // the first piece that failed
  std::string streamFailure_;

  // Every waiting thread goes on (the writing stopped). Under the lock.
  void wakeAll();
  Slot& slotOf(long i) { return slots_[static_cast<std::size_t>(i % static_cast<long>(slots_.size()))]; }
  // Writes piece i's text to the stream; a failed write stops the writing at piece i. Called
  // without the lock by the one thread that set writing_.
  void writeOut(long i, const Piece& piece);
};
