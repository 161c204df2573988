#pragma once

// The first failure, in the order of the items, of work that threads share out (the files of the
// gene copies, the pieces of a file). Items after a failed one may be skipped; items before it
// still run, so that the failure reported is the first in order whatever the threads and their
// timing. Every member but report() may be called from any thread.

#include <atomic>
#include <climits>
#include <iostream>
#include <mutex>
#include <string>

class TFirstFailure {
public:
  // Item i failed, `message` saying why (empty: nothing to say, as after a stop). An item given up
  // without a message never hides the message of a failure.
  void note(long i, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (i < at_.load()) at_.store(i);
    if (!message.empty() && i < messageAt_) {
      messageAt_ = i;
      message_ = message;
    }
  }
  // The first failed item; LONG_MAX while none failed.
  long at() const { return at_.load(); }
  // Item i need not run: an earlier item failed.
  bool skips(long i) const { return at_.load(std::memory_order_relaxed) < i; }
  bool failed() const { return at_.load() != LONG_MAX; }
  // Once the threads are done: 1 when no item failed; else 0, after the message of the first
  // failed item that has one on std::cerr (none when every item was given up without a message).
  int report() const {
    if (!failed()) return 1;
    if (!message_.empty()) std::cerr << message_ << std::endl;
    return 0;
  }

private:
  std::atomic<long> at_{LONG_MAX};
  std::mutex mutex_;
  long messageAt_ = LONG_MAX;  // the item whose message is kept
  std::string message_;
};
