#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TOrderedPieces.h"

namespace {

// The text of piece i: its number, then a run of letters, some pieces longer than a flush step.
std::string pieceText(long i) {
  const std::size_t length = i % 7 == 3 ? TOrderedPieces::flushStep * 2 + 17 : static_cast<std::size_t>(i * 37 % 500);
  return "<" + std::to_string(i) + ">" + std::string(length, static_cast<char>('a' + i % 26));
}

// Counts the characters written, readable from any thread.
class CountingBuffer : public std::stringbuf {
public:
  std::atomic<std::size_t> written{0};

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize put = std::stringbuf::xsputn(s, n);
    written += static_cast<std::size_t>(put);
    return put;
  }
};

// Threads take pieces in order and make each from its text, in steps of at most `step` characters
// (asking for room before each), failing at the pieces of `failAt`.
void makePieces(TOrderedPieces& pieces, long count, int threads, std::size_t step, const std::vector<long>& failAt,
                const std::vector<std::size_t>& before, const CountingBuffer& buffer, int window,
                std::atomic<bool>& heldTooMany) {
  std::atomic<long> next{0};
#pragma omp parallel num_threads(threads)
  {
    for (long i = next++; i < count; i = next++) {
      TOrderedPieces::Piece* piece = pieces.claim(i);
      if (!piece) continue;
      // Every piece `window` places before this one is written already.
      if (i >= window && buffer.written.load() < before[static_cast<std::size_t>(i - window + 1)]) heldTooMany = true;
      if (std::find(failAt.begin(), failAt.end(), i) != failAt.end()) {
        pieces.fail(i, "piece " + std::to_string(i) + " failed");
        continue;
      }
      const std::string text = pieceText(i);
      for (std::size_t at = 0; at < text.size(); at += step) {
        const std::size_t n = std::min(step, text.size() - at);
        if (piece->length + n > piece->text.size()) pieces.makeRoom(i, *piece, n);
        std::copy(text.begin() + at, text.begin() + at + n, piece->text.begin() + piece->length);
        piece->length += n;
      }
      pieces.complete(i);
    }
  }
}

}  // namespace

// Whatever the threads and the window, the stream receives the pieces whole and in number order,
// and no thread starts a piece before the one `window` places earlier is written.
TEST(TOrderedPieces, PiecesReachTheStreamInOrderWithinTheWindow) {
  const long count = 60;
  std::string expected;
  std::vector<std::size_t> before;  // characters of the pieces before piece i
  for (long i = 0; i < count; ++i) {
    before.push_back(expected.size());
    expected += pieceText(i);
  }
  for (int threads : {1, 4}) {
    for (int window : {1, 3, 16}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window));
      CountingBuffer buffer;
      std::ostream os(&buffer);
      TOrderedPieces pieces(os, count, window, "stream failed");
      std::atomic<bool> heldTooMany{false};
      makePieces(pieces, count, threads, 1000, {}, before, buffer, window, heldTooMany);
      EXPECT_EQ(pieces.finish(), 1);
      EXPECT_EQ(buffer.str(), expected);
      EXPECT_FALSE(heldTooMany);
    }
  }
}

// A piece that cannot be made stops the writing before it: the stream holds the pieces before the
// first failed one in number order, and its message alone is reported, whatever failed after it.
TEST(TOrderedPieces, TheFirstFailedPieceStopsTheWritingAndIsNamed) {
  const long count = 40;
  std::string expected;
  std::vector<std::size_t> before;
  for (long i = 0; i < count; ++i) {
    before.push_back(expected.size());
    if (i < 9) expected += pieceText(i);
  }
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    CountingBuffer buffer;
    std::ostream os(&buffer);
    TOrderedPieces pieces(os, count, 6, "stream failed");
    std::atomic<bool> heldTooMany{false};
    makePieces(pieces, count, threads, 4096, {30, 9, 12}, before, buffer, 6, heldTooMany);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pieces.finish(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "piece 9 failed\n");
    EXPECT_EQ(buffer.str(), expected);
    EXPECT_TRUE(pieces.stoppedBy(9));
    EXPECT_FALSE(pieces.stoppedBy(8));
  }
}

// A stream that fails stops the writing with the stream's message; a failure without a message
// (a stop) says nothing, and never hides the message of a failure noted before it.
TEST(TOrderedPieces, AFailedStreamOrAStopIsReported) {
  std::ostringstream failed;
  failed.setstate(std::ios::badbit);
  TOrderedPieces pieces(failed, 3, 2, "Unable to write the pieces");
  std::atomic<bool> heldTooMany{false};
  CountingBuffer unused;
  makePieces(pieces, 3, 2, 100, {}, {0, 0, 0}, unused, 2, heldTooMany);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pieces.finish(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write the pieces\n");

  std::ostringstream os;
  TOrderedPieces stopped(os, 3, 2, "Unable to write the pieces");
  stopped.fail(1, std::string());
  ASSERT_NE(stopped.claim(0), nullptr);
  EXPECT_EQ(stopped.claim(2), nullptr);
  stopped.complete(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(stopped.finish(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(os.str(), "");

  std::ostringstream both;
  TOrderedPieces failedThenStopped(both, 6, 6, "Unable to write the pieces");
  failedThenStopped.fail(4, "piece 4 failed");
  failedThenStopped.fail(2, std::string());
  EXPECT_TRUE(failedThenStopped.stoppedBy(2));
  testing::internal::CaptureStderr();
  EXPECT_EQ(failedThenStopped.finish(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "piece 4 failed\n");
}

namespace {

// A stream that holds every write until released, to see what the other threads do meanwhile.
class HeldBuffer : public std::stringbuf {
public:
  std::atomic<int> writesStarted{0};
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    releasedChanged_.notify_all();
  }

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    ++writesStarted;
    std::unique_lock<std::mutex> lock(mutex_);
    releasedChanged_.wait(lock, [this] { return released_; });
    return std::stringbuf::xsputn(s, n);
  }

private:
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
};

}  // namespace

// While one thread writes a piece to the stream, the others go on: completing the pieces after it
// does not wait for the write, and the writing thread then writes them too, in order.
TEST(TOrderedPieces, CompletingAPieceNeverWaitsForTheStream) {
  HeldBuffer buffer;
  std::ostream os(&buffer);
  TOrderedPieces pieces(os, 3, 3, "Unable to write the pieces");
  auto fill = [&pieces](long i, const std::string& text) {
    TOrderedPieces::Piece* piece = pieces.claim(i);
    ASSERT_NE(piece, nullptr);
    piece->text.assign(text.begin(), text.end());
    piece->length = text.size();
  };
  fill(0, "zero;");
  fill(1, "one;");
  fill(2, "two;");
  std::thread writer([&pieces] { pieces.complete(0); });
  for (int k = 0; k < 5000 && buffer.writesStarted.load() == 0; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(buffer.writesStarted.load(), 1);
  std::future<void> later = std::async(std::launch::async, [&pieces] {
    pieces.complete(2);
    pieces.complete(1);
  });
  const bool completedWhileWriting = later.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  buffer.release();
  writer.join();
  later.wait();
  EXPECT_TRUE(completedWhileWriting);
  EXPECT_EQ(buffer.str(), "zero;one;two;");
  EXPECT_EQ(pieces.finish(), 1);
}

// A piece only marked complete is not written until a later complete() or writeCompleted() comes:
// marked in any order, the pieces reach the stream in number order, each once.
TEST(TOrderedPieces, PiecesMarkedCompleteWaitForTheNextWrite) {
  std::ostringstream os;
  TOrderedPieces pieces(os, 4, 4, "stream failed");
  auto make = [&](long i) {
    TOrderedPieces::Piece* piece = pieces.claim(i);
    const std::string text = pieceText(i);
    piece->text.assign(text.begin(), text.end());
    piece->length = text.size();
  };
  for (long i = 0; i < 4; ++i) make(i);
  pieces.complete(1, false);
  pieces.complete(0, false);
  EXPECT_EQ(os.str(), "") << "marked only";
  pieces.writeCompleted();
  EXPECT_EQ(os.str(), pieceText(0) + pieceText(1));
  pieces.complete(3, false);
  pieces.complete(2);
  EXPECT_EQ(os.str(), pieceText(0) + pieceText(1) + pieceText(2) + pieceText(3));
  EXPECT_EQ(pieces.finish(), 1);
}
