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

long takeWhole(const char*& p) {
  unsigned long value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = static_cast<unsigned char>(*p++);
    value |= static_cast<unsigned long>(byte & 127) << shift;
    if (byte < 128 || shift >= 63) break;
  }
  return static_cast<long>(value >> 1) ^ -static_cast<long>(value & 1);
}

char* putDouble(char* p, double value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

double takeDouble(const char*& p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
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

// The label of a recorded branch at p (its values read from `step`), for texts of kind `type`.
char* branchLabel(char* p, const char*& step, bool ascertained, tree_output_type type, double mutRate) {
  const double generations = takeDouble(step);
  const long mutations = takeWhole(step);
  *p++ = ':';
  switch (type) {
    case TREE_BRANCH_LENGTH:
      return writeFixed(p, generations, kDecimals);
    case TREE_MUTATION_SCALED:
      return writeFixed(p, generations * mutRate, kDecimals);
    case TREE_NUM_MUTATIONS:
      return writeInteger(p, mutations);
    case TREE_ASCERTAINED_LENGTH:
      if (ascertained) return writeFixed(p, generations, kDecimals);
      *p = '0';
      return p + 1;
  }
  return p;
}

// A tip's label, "copy.deme", at p (its numbers read from `step`); returns its end.
char* tipLabel(char* p, const char*& step) {
  p = writeInteger(p, takeWhole(step));
  *p++ = '.';
  return writeInteger(p, takeWhole(step));
}

char* rootEnd(char* p) {
  p[0] = ';';
  p[1] = '\n';
  return p + 2;
}

// Room for one more step after `length` characters.
void makeRoom(std::vector<char>& text, std::size_t length) {
  if (text.size() - length < kStepRoom) text.resize(std::max(2 * text.size(), length + kStepRoom));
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

std::size_t TNewickWriter::format(const char* walk, std::size_t n, tree_output_type type, std::vector<char>& text,
                                  std::size_t length, double mutRate) {
  const char* step = walk;
  const char* const end = walk + n;
  while (step < end) {
    makeRoom(text, length);
    char* p = text.data() + length;
    const char code = *step++;
    switch (code) {
      case kOpen:
        *p++ = '(';
        break;
      case kComma:
        p[0] = ',';
        p[1] = ' ';
        p += 2;
        break;
      case kTip:
      case kAscertainedTip:
        p = branchLabel(tipLabel(p, step), step, code == kAscertainedTip, type, mutRate);
        break;
      case kRootTip:
        p = rootEnd(tipLabel(p, step));
        break;
      case kClose:
      case kAscertainedClose:
        *p++ = ')';
        p = branchLabel(p, step, code == kAscertainedClose, type, mutRate);
        break;
      case kRootClose:
        *p++ = ')';
        p = rootEnd(p);
        break;
      default:
        return length;  // not a walk this writer recorded
    }
    length = static_cast<std::size_t>(p - text.data());
  }
  return length;
}

void TNewickWriter::formatBoth(const char* walk, std::size_t n, std::vector<char>& trueText, std::size_t& trueLength,
                               std::vector<char>& mutText, std::size_t& mutLength) {
  const char* step = walk;
  const char* const end = walk + n;
  while (step < end) {
    makeRoom(trueText, trueLength);
    makeRoom(mutText, mutLength);
    char* p = trueText.data() + trueLength;
    char* q = mutText.data() + mutLength;
    const char code = *step++;
    bool branch = false;
    switch (code) {
      case kOpen:
        *p++ = '(';
        *q++ = '(';
        break;
      case kComma:
        p[0] = q[0] = ',';
        p[1] = q[1] = ' ';
        p += 2;
        q += 2;
        break;
      case kTip:
      case kAscertainedTip:
      case kRootTip: {
        // The label once, copied.
        const char* label = p;
        p = tipLabel(p, step);
        std::memcpy(q, label, static_cast<std::size_t>(p - label));
        q += p - label;
        if (code == kRootTip) {
          p = rootEnd(p);
          q = rootEnd(q);
        }
        branch = code != kRootTip;
        break;
      }
      case kClose:
      case kAscertainedClose:
        *p++ = ')';
        *q++ = ')';
        branch = true;
        break;
      case kRootClose:
        *p++ = ')';
        *q++ = ')';
        p = rootEnd(p);
        q = rootEnd(q);
        break;
      default:
        return;  // not a walk this writer recorded
    }
    if (branch) {
      const double generations = takeDouble(step);
      const long mutations = takeWhole(step);
      *p++ = ':';
      *q++ = ':';
      p = writeFixed(p, generations, kDecimals);
      q = writeInteger(q, mutations);
    }
    trueLength = static_cast<std::size_t>(p - trueText.data());
    mutLength = static_cast<std::size_t>(q - mutText.data());
  }
}
