#include "engine/TNewickWriter.h"

#include <algorithm>
#include <cstring>

#include "engine/TDemeCollection.h"
#include "foundation/TTextBuffer.h"
#include "foundation/numberText.h"

namespace {

constexpr int kDecimals = 5;
// The most the text of one step takes: a tip label ("copy.deme") or ", " or brackets, then a
// branch label.
constexpr std::size_t kStepRoom = 2 * integerTextRoom + 8 + fixedTextRoom(kDecimals);

// The steps of a recorded walk: a code, then its values. Whole numbers (labels, mutation counts)
// take 7 bits a byte, the last byte below 128, their sign in the lowest bit; lengths in
// generations are doubles as the machine holds them.
enum WalkStep : char {
  kOpen = 'O',              // "("
  kComma = 'C',             // ", "
  kTip = 'T',               // a tip and its branch: its label's two numbers, generations, mutations
  kAscertainedTip = 'U',    // the same, on an ascertained branch
  kRootTip = 't',           // a tree of one tip: its label's two numbers
  kClose = 'X',             // ")" and its branch: generations, mutations
  kAscertainedClose = 'Y',  // the same, on an ascertained branch
  kRootClose = 'x'          // ")" at the root
};
constexpr std::size_t kWholeBytes = 10;  // the most a whole number takes
constexpr std::size_t kStepBytes = 1 + 3 * kWholeBytes + sizeof(double);

char* putWhole(char* p, long number) {
  unsigned long value = (static_cast<unsigned long>(number) << 1) ^ static_cast<unsigned long>(number >> 63);
  while (value >= 128) {
    *p++ = static_cast<char>(value | 128);
    value >>= 7;
  }
  *p++ = static_cast<char>(value);
  return p;
}

char* putDouble(char* p, double value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

// The walk in binary.
struct WalkRecorder {
  TTextBuffer& walk;
  void open() { walk.append("O", 1); }
  void comma() { walk.append("C", 1); }
  // A branch: its length in generations and its mutations.
  static char* branch(char* p, const TNode& node) {
    p = putDouble(p, (node.ancestor->time - node.time) * TDemeCollection::CTTimeUnit);
    return putWhole(p, node.numMutations);
  }
  void tip(const TNode& node) {
    char* p = walk.room(kStepBytes);
    *p++ = !node.ancestor ? kRootTip : node.ascScore ? kAscertainedTip : kTip;
    p = putWhole(p, static_cast<long>(node.pos) + 1);
    p = putWhole(p, static_cast<long>(node.samplingDeme) + 1);
    if (node.ancestor) p = branch(p, node);
    walk.setEnd(p);
  }
  void close(const TNode& node) {
    char* p = walk.room(kStepBytes);
    *p++ = !node.ancestor ? kRootClose : node.ascScore ? kAscertainedClose : kClose;
    if (node.ancestor) p = branch(p, node);
    walk.setEnd(p);
  }
};

// The reader of recorded walks, the one place that knows their steps: every step of the walks
// at [walk, walk + n), in order, goes to `to` as calls of
//   open()                 "("
//   comma()                ", "
//   tip(copy, deme)        a tip's label
//   close()                ")"
//   branch(ascertained, generations, mutations)   the branch of the tip or ")" just read
//   end()                  the end of a tree, after its root's tip or ")"
// with to.room() before each step (room for its text). False at a step this writer does not
// record, or at a walk that ends inside a step (the steps before it were handed over). Steps that
// lie whole before the last kStepBytes bytes are read without a bound check.
template <bool checked>
[[gnu::always_inline]] inline bool takeWhole(const char*& p, const char* end, long& number) {
  unsigned long value = 0;
  for (int shift = 0;; shift += 7) {
    if (checked && p == end) return false;
    const unsigned char byte = static_cast<unsigned char>(*p++);
    value |= static_cast<unsigned long>(byte & 127) << shift;
    if (byte < 128 || shift >= 63) break;
  }
  number = static_cast<long>(value >> 1) ^ -static_cast<long>(value & 1);
  return true;
}

template <bool checked>
[[gnu::always_inline]] inline bool takeDouble(const char*& p, const char* end, double& value) {
  if (checked && end - p < static_cast<std::ptrdiff_t>(sizeof value)) return false;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return true;
}

// One step at `at`, handed to `to`; `at` past it.
template <bool checked, class To>
[[gnu::always_inline]] inline bool readStep(const char*& at, const char* end, To& to) {
  to.room();
  const char code = *at++;
  switch (code) {
    case kOpen:
      to.open();
      return true;
    case kComma:
      to.comma();
      return true;
    case kTip:
    case kAscertainedTip:
    case kRootTip: {
      long copy, deme;
      if (!takeWhole<checked>(at, end, copy) || !takeWhole<checked>(at, end, deme)) return false;
      to.tip(copy, deme);
      if (code == kRootTip) {
        to.end();
        return true;
      }
      break;
    }
    case kClose:
    case kAscertainedClose:
      to.close();
      break;
    case kRootClose:
      to.close();
      to.end();
      return true;
    default:
      return false;
  }
  double generations;
  long mutations;
  if (!takeDouble<checked>(at, end, generations) || !takeWhole<checked>(at, end, mutations)) return false;
  to.branch(code == kAscertainedTip || code == kAscertainedClose, generations, mutations);
  return true;
}

template <class To>
bool readWalks(const char* walk, std::size_t n, To& to) {
  const char* at = walk;
  const char* const end = walk + n;
  const char* const wholeSteps = n > kStepBytes ? end - kStepBytes : walk;
  while (at < wholeSteps) {
    if (!readStep<false>(at, end, to)) return false;
  }
  while (at < end) {
    if (!readStep<true>(at, end, to)) return false;
  }
  return true;
}

// A text being made at the end of `text`, which grows by room() to hold one more step.
struct TextEnd {
  std::vector<char>& text;
  std::size_t& length;
  char* p;
  TextEnd(std::vector<char>& t, std::size_t& l) : text(t), length(l), p(t.data() + l) {}
  [[gnu::always_inline]] void room() {
    length = static_cast<std::size_t>(p - text.data());
    if (text.size() - length < kStepRoom) {
      text.resize(std::max(2 * text.size(), length + kStepRoom));
      p = text.data() + length;
    }
  }
  void done() { length = static_cast<std::size_t>(p - text.data()); }
  void open() { *p++ = '('; }
  void comma() {
    p[0] = ',';
    p[1] = ' ';
    p += 2;
  }
  void tip(long copy, long deme) {
    p = writeInteger(p, copy);
    *p++ = '.';
    p = writeInteger(p, deme);
  }
  void close() { *p++ = ')'; }
  void end() {
    p[0] = ';';
    p[1] = '\n';
    p += 2;
  }
};

// The text of one kind.
struct OneText : TextEnd {
  tree_output_type type;
  double mutRate;
  OneText(std::vector<char>& t, std::size_t& l, tree_output_type k, double rate) : TextEnd(t, l), type(k), mutRate(rate) {}
  void branch(bool ascertained, double generations, long mutations) {
    *p++ = ':';
    switch (type) {
      case TREE_BRANCH_LENGTH:
        p = writeFixed(p, generations, kDecimals);
        return;
      case TREE_MUTATION_SCALED:
        p = writeFixed(p, generations * mutRate, kDecimals);
        return;
      case TREE_NUM_MUTATIONS:
        p = writeInteger(p, mutations);
        return;
      case TREE_ASCERTAINED_LENGTH:
        if (ascertained) {
          p = writeFixed(p, generations, kDecimals);
        } else {
          *p++ = '0';
        }
        return;
    }
  }
};

// The true text (generations) and the mutation text (mutations) at once.
struct BothTexts {
  TextEnd t, m;
  BothTexts(std::vector<char>& trueText, std::size_t& trueLength, std::vector<char>& mutText, std::size_t& mutLength)
      : t(trueText, trueLength), m(mutText, mutLength) {}
  [[gnu::always_inline]] void room() {
    t.room();
    m.room();
  }
  void done() {
    t.done();
    m.done();
  }
  void open() {
    t.open();
    m.open();
  }
  void comma() {
    t.comma();
    m.comma();
  }
  // The label once, copied.
  void tip(long copy, long deme) {
    char* label = t.p;
    t.tip(copy, deme);
    const std::size_t bytes = static_cast<std::size_t>(t.p - label);
    std::memcpy(m.p, label, bytes);
    m.p += bytes;
  }
  void close() {
    t.close();
    m.close();
  }
  void end() {
    t.end();
    m.end();
  }
  void branch(bool, double generations, long mutations) {
    *t.p++ = ':';
    *m.p++ = ':';
    t.p = writeFixed(t.p, generations, kDecimals);
    m.p = writeInteger(m.p, mutations);
  }
};

}  // namespace

void TNewickWriter::record(const TNode& root, TTextBuffer& walk) {
  WalkRecorder recorder{walk};
  stack_.clear();
  const TNode* node = &root;
  for (;;) {
    // Down the first subtrees, a "(" for each node entered, to a tip.
    for (; node->desc1 && node->desc2; node = node->desc1) {
      recorder.open();
      stack_.push_back({node, 0});
    }
    recorder.tip(*node);
    // Up: a node whose second subtree is walked closes with its branch; the first node whose
    // first subtree is walked goes on with its second.
    for (;;) {
      if (stack_.empty()) return;
      Step& step = stack_.back();
      if (step.done == 0) {
        step.done = 1;
        recorder.comma();
        node = step.node->desc2;
        break;
      }
      const TNode& closed = *step.node;
      stack_.pop_back();
      recorder.close(closed);
    }
  }
}

int TNewickWriter::format(const char* walk, std::size_t n, tree_output_type type, std::vector<char>& text,
                          std::size_t& length, double mutRate) {
  OneText to(text, length, type, mutRate);
  const bool read = readWalks(walk, n, to);
  to.done();
  return read;
}

int TNewickWriter::formatBoth(const char* walk, std::size_t n, std::vector<char>& trueText, std::size_t& trueLength,
                              std::vector<char>& mutText, std::size_t& mutLength) {
  BothTexts to(trueText, trueLength, mutText, mutLength);
  const bool read = readWalks(walk, n, to);
  to.done();
  return read;
}
