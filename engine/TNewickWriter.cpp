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

// A whole number at p, before end; false when the walk ends inside it.
[[gnu::always_inline]] inline bool takeWhole(const char*& p, const char* end, long& number) {
  unsigned long value = 0;
  for (int shift = 0;; shift += 7) {
    if (p == end) return false;
    const unsigned char byte = static_cast<unsigned char>(*p++);
    value |= static_cast<unsigned long>(byte & 127) << shift;
    if (byte < 128 || shift >= 63) break;
  }
  number = static_cast<long>(value >> 1) ^ -static_cast<long>(value & 1);
  return true;
}

char* putDouble(char* p, double value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

// A double at p, before end; false when the walk ends inside it.
[[gnu::always_inline]] inline bool takeDouble(const char*& p, const char* end, double& value) {
  if (end - p < static_cast<std::ptrdiff_t>(sizeof value)) return false;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return true;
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

// One step of a recorded walk, as read back.
struct ReadStep {
  enum Kind { kOpenStep, kCommaStep, kTipStep, kCloseStep } kind = kOpenStep;
  bool root = false;         // the tip or ")" ends the tree
  bool ascertained = false;  // its branch is ascertained
  long copy = 0, deme = 0;   // a tip's label
  double generations = 0.0;  // its branch, unless at the root
  long mutations = 0;
};

// The step at `at` (before end) into s, and `at` past it. False when the walk holds there a step
// this writer does not record, or ends inside one.
[[gnu::always_inline]] inline bool readStep(const char*& at, const char* end, ReadStep& s) {
  const char code = *at++;
  s.root = code == kRootTip || code == kRootClose;
  s.ascertained = code == kAscertainedTip || code == kAscertainedClose;
  switch (code) {
    case kOpen:
      s.kind = ReadStep::kOpenStep;
      return true;
    case kComma:
      s.kind = ReadStep::kCommaStep;
      return true;
    case kTip:
    case kAscertainedTip:
    case kRootTip:
      s.kind = ReadStep::kTipStep;
      if (!takeWhole(at, end, s.copy) || !takeWhole(at, end, s.deme)) return false;
      break;
    case kClose:
    case kAscertainedClose:
    case kRootClose:
      s.kind = ReadStep::kCloseStep;
      break;
    default:
      return false;
  }
  return s.root || (takeDouble(at, end, s.generations) && takeWhole(at, end, s.mutations));
}

// The label of the step's branch at p (":" and its value, for texts of kind `type`), or the end of
// the tree at the root.
[[gnu::always_inline]] inline char* branchEnd(char* p, const ReadStep& s, tree_output_type type, double mutRate) {
  if (s.root) {
    p[0] = ';';
    p[1] = '\n';
    return p + 2;
  }
  *p++ = ':';
  switch (type) {
    case TREE_BRANCH_LENGTH:
      return writeFixed(p, s.generations, kDecimals);
    case TREE_MUTATION_SCALED:
      return writeFixed(p, s.generations * mutRate, kDecimals);
    case TREE_NUM_MUTATIONS:
      return writeInteger(p, s.mutations);
    case TREE_ASCERTAINED_LENGTH:
      if (s.ascertained) return writeFixed(p, s.generations, kDecimals);
      *p = '0';
      return p + 1;
  }
  return p;
}

// The text of a step before its branch label: "(", ", ", a tip's label "copy.deme" or ")".
[[gnu::always_inline]] inline char* stepHead(char* p, const ReadStep& s) {
  switch (s.kind) {
    case ReadStep::kOpenStep:
      *p++ = '(';
      break;
    case ReadStep::kCommaStep:
      p[0] = ',';
      p[1] = ' ';
      p += 2;
      break;
    case ReadStep::kTipStep:
      p = writeInteger(p, s.copy);
      *p++ = '.';
      p = writeInteger(p, s.deme);
      break;
    case ReadStep::kCloseStep:
      *p++ = ')';
      break;
  }
  return p;
}

bool hasBranchEnd(const ReadStep& s) { return s.kind == ReadStep::kTipStep || s.kind == ReadStep::kCloseStep; }

// Room for one more step after `length` characters.
[[gnu::always_inline]] inline void makeRoom(std::vector<char>& text, std::size_t length) {
  if (text.size() - length < kStepRoom) text.resize(std::max(2 * text.size(), length + kStepRoom));
}

// Every step of the n bytes of walks at `walk`, in order, to emit(step). False at the first step
// the reader does not know (the steps before it were emitted).
template <class Emit>
bool readWalks(const char* walk, std::size_t n, Emit&& emit) {
  const char* at = walk;
  const char* const end = walk + n;
  ReadStep step;
  while (at < end) {
    if (!readStep(at, end, step)) return false;
    emit(step);
  }
  return true;
}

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
  return readWalks(walk, n, [&](const ReadStep& step) {
    makeRoom(text, length);
    char* p = stepHead(text.data() + length, step);
    if (hasBranchEnd(step)) p = branchEnd(p, step, type, mutRate);
    length = static_cast<std::size_t>(p - text.data());
  });
}

int TNewickWriter::formatBoth(const char* walk, std::size_t n, std::vector<char>& trueText, std::size_t& trueLength,
                              std::vector<char>& mutText, std::size_t& mutLength) {
  return readWalks(walk, n, [&](const ReadStep& step) {
    makeRoom(trueText, trueLength);
    makeRoom(mutText, mutLength);
    char* p = trueText.data() + trueLength;
    char* q = mutText.data() + mutLength;
    if (step.kind == ReadStep::kTipStep) {
      // A tip's label once, copied.
      char* head = p;
      p = stepHead(p, step);
      std::memcpy(q, head, static_cast<std::size_t>(p - head));
      q += p - head;
    } else {
      p = stepHead(p, step);
      q = stepHead(q, step);
    }
    if (hasBranchEnd(step)) {
      p = branchEnd(p, step, TREE_BRANCH_LENGTH, 0.0);
      q = branchEnd(q, step, TREE_NUM_MUTATIONS, 0.0);
    }
    trueLength = static_cast<std::size_t>(p - trueText.data());
    mutLength = static_cast<std::size_t>(q - mutText.data());
  });
}
