#include "foundation/TOrderedPieces.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <utility>

#include "foundation/keptFileWrites.h"
#include "foundation/messageText.h"

TOrderedPieces::TOrderedPieces(std::ostream& os, long count, int window, std::string streamFailure)
    : os_(os),
      count_(count > 0 ? count : 0),
      slots_(static_cast<std::size_t>(window > 1 ? window : 1)),
      streamFailure_(std::move(streamFailure)) {}

TOrderedPieces::Piece* TOrderedPieces::claim(long i) {
  std::unique_lock<std::mutex> lock(mutex_);
  const long window = static_cast<long>(slots_.size());
  slotOf(i).freed.wait(lock, [&] { return stoppedBy(i) || i - next_.load() < window; });
  if (stoppedBy(i) || i >= count_) return nullptr;
  Slot& slot = slotOf(i);
  slot.index = i;
  slot.complete = false;
  slot.piece.length = 0;
  return &slot.piece;
}

void TOrderedPieces::makeRoom(long i, Piece& piece, std::size_t room) {
  if (stoppedBy(i)) {
    piece.length = 0;  // never written: the text so far goes
  } else if (isNext(i)) {
    // Every piece before this one is written and this one is not complete: no other thread
    // writes until it is.
    std::unique_lock<std::mutex> lock(mutex_);
    writing_ = true;
    lock.unlock();
    writeOut(i, piece);
    lock.lock();
    writing_ = false;
    piece.length = 0;
  }
  if (piece.length + room > piece.text.size()) piece.text.resize(std::max(2 * piece.text.size(), piece.length + room));
}

void TOrderedPieces::complete(long i, bool writeNow) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slotOf(i).complete = true;
  }
  if (writeNow) writeCompleted();
}

void TOrderedPieces::writeCompleted() {
  std::unique_lock<std::mutex> lock(mutex_);
  // One thread writes at a time, outside the lock, so that the others go on making and
  // completing pieces meanwhile; the writing thread takes every piece completed before it is done.
  if (writing_) return;
  writing_ = true;
  for (long n = next_.load(); n < count_ && !stoppedBy(n); n = next_.load()) {
    Slot& slot = slotOf(n);
    if (slot.index != n || !slot.complete) break;
    lock.unlock();
    writeOut(n, slot.piece);
    lock.lock();
    slot.index = -1;
    slot.complete = false;
    next_.store(n + 1, std::memory_order_release);
    slot.freed.notify_all();  // the thread of piece n + window, if it waits
  }
  writing_ = false;
}

void TOrderedPieces::fail(long i, const std::string& message) {
  failure_.note(i, message);
  // Under the lock: a thread that found no reason to stop waiting is asleep before the news.
  std::lock_guard<std::mutex> lock(mutex_);
  wakeAll();
}

void TOrderedPieces::wakeAll() {
  for (Slot& slot : slots_) slot.freed.notify_all();
}

void TOrderedPieces::writeOut(long i, const Piece& piece) {
  if (piece.length > 0) {
    // A stop that cannot wait cuts files back: no write goes past it.
    if (!keptFileWrites::enter()) {
      failure_.note(i, std::string());
      return;
    }
    errno = 0;
    os_.write(piece.text.data(), static_cast<std::streamsize>(piece.length));
    keptFileWrites::leave();
  }
  if (os_) return;
  // Nothing after a failed write can be kept: the writing stops at the piece written. The reason
  // is the failed call's, on this thread.
  const int error = errno;
  failure_.note(i, streamFailure_.empty() ? streamFailure_ : streamFailure_ + reasonText(error));
  std::lock_guard<std::mutex> lock(mutex_);
  wakeAll();
}

int TOrderedPieces::finish() {
  if (!failure_.report()) return 0;
  if (!os_) {
    if (!streamFailure_.empty()) std::cerr << streamFailure_ << std::endl;
    return 0;
  }
  return next_.load() == count_;
}
