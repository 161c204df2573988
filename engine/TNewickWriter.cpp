#include "engine/TNewickWriter.h"

#include <cstring>

#include "engine/TDemeCollection.h"
#include "foundation/TTextBuffer.h"
#include "foundation/numberText.h"

namespace {

constexpr int kDecimals = 5;
// The most one step of the walk writes: a tip label ("copy.deme") or ", " or brackets, then a
// branch label.
constexpr std::size_t kStepRoom = 2 * integerTextRoom + 8 + fixedTextRoom(kDecimals);

// The label of the branch above node (";\n" at the root), after what the node wrote.
char* branchLabel(char* p, const TNode& node, const TNewickWriter::Output& out) {
  if (!node.ancestor) {
    p[0] = ';';
    p[1] = '\n';
    return p + 2;
  }
  const double generations = (node.ancestor->time - node.time) * TDemeCollection::CTTimeUnit;
  *p++ = ':';
  switch (out.type) {
    case TREE_BRANCH_LENGTH:
      return writeFixed(p, generations, kDecimals);
    case TREE_MUTATION_SCALED:
      return writeFixed(p, generations * out.mutRate, kDecimals);
    case TREE_NUM_MUTATIONS:
      return writeInteger(p, node.numMutations);
    case TREE_ASCERTAINED_LENGTH:
      if (node.ascScore) return writeFixed(p, generations, kDecimals);
      *p = '0';
      return p + 1;
  }
  return p;
}

// A tip's label, "copy.deme", at p; returns its end.
char* tipLabel(char* p, const TNode& node) {
  p = writeInteger(p, node.pos + 1);
  *p++ = '.';
  return writeInteger(p, node.samplingDeme + 1);
}

// The texts of one walk, of any kinds: what the walk writes goes to each.
struct AnyTexts {
  const TNewickWriter::Output* outputs;
  int count;
  void put(char c) {
    for (int k = 0; k < count; ++k) {
      TTextBuffer& text = *outputs[k].text;
      char* p = text.room(1);
      *p = c;
      text.setEnd(p + 1);
    }
  }
  void comma() {
    for (int k = 0; k < count; ++k) outputs[k].text->append(", ", 2);
  }
  // A tip's label, then its branch.
  void tip(const TNode& node) {
    for (int k = 0; k < count; ++k) {
      TTextBuffer& text = *outputs[k].text;
      text.setEnd(branchLabel(tipLabel(text.room(kStepRoom), node), node, outputs[k]));
    }
  }
  // The end of node's subtrees, then its branch.
  void close(const TNode& node) {
    for (int k = 0; k < count; ++k) {
      TTextBuffer& text = *outputs[k].text;
      char* p = text.room(kStepRoom);
      *p = ')';
      text.setEnd(branchLabel(p + 1, node, outputs[k]));
    }
  }
};

// The true text (lengths in generations) and the mutation text (mutations per branch).
struct TrueAndMutationTexts {
  TTextBuffer& lengths;
  TTextBuffer& mutations;
  void put(char c) {
    char* p = lengths.room(1);
    *p = c;
    lengths.setEnd(p + 1);
    p = mutations.room(1);
    *p = c;
    mutations.setEnd(p + 1);
  }
  void comma() {
    char* p = lengths.room(2);
    p[0] = ',';
    p[1] = ' ';
    lengths.setEnd(p + 2);
    p = mutations.room(2);
    p[0] = ',';
    p[1] = ' ';
    mutations.setEnd(p + 2);
  }
  void tip(const TNode& node) {
    branches(node, tipLabel(lengths.room(kStepRoom), node), tipLabel(mutations.room(kStepRoom), node));
  }
  void close(const TNode& node) {
    char* p = lengths.room(kStepRoom);
    char* q = mutations.room(kStepRoom);
    *p = ')';
    *q = ')';
    branches(node, p + 1, q + 1);
  }
  // The branch above node after p in the true text and q in the mutation text.
  void branches(const TNode& node, char* p, char* q) {
    if (!node.ancestor) {
      std::memcpy(p, ";\n", 2);
      std::memcpy(q, ";\n", 2);
      lengths.setEnd(p + 2);
      mutations.setEnd(q + 2);
      return;
    }
    *p = ':';
    *q = ':';
    lengths.setEnd(writeFixed(p + 1, (node.ancestor->time - node.time) * TDemeCollection::CTTimeUnit, kDecimals));
    mutations.setEnd(writeInteger(q + 1, node.numMutations));
  }
};

}  // namespace

template <class Texts>
void TNewickWriter::walk(const TNode& root, Texts& texts) {
  stack_.clear();
  const TNode* node = &root;
  for (;;) {
    // Down the first subtrees, a "(" for each node entered, to a tip.
    for (; node->desc1 && node->desc2; node = node->desc1) {
      texts.put('(');
      stack_.push_back({node, 0});
    }
    texts.tip(*node);
    // Up: a node whose second subtree is written closes with its branch; the first node whose
    // first subtree is written goes on with its second.
    for (;;) {
      if (stack_.empty()) return;
      Step& step = stack_.back();
      if (step.done == 0) {
        step.done = 1;
        texts.comma();
        node = step.node->desc2;
        break;
      }
      const TNode& closed = *step.node;
      stack_.pop_back();
      texts.close(closed);
    }
  }
}

void TNewickWriter::append(const TNode& root, TTextBuffer& text, tree_output_type type, double mutRate) {
  const Output out{&text, type, mutRate};
  append(root, &out, 1);
}

void TNewickWriter::append(const TNode& root, const Output* outputs, int count) {
  if (count == 2 && outputs[0].type == TREE_BRANCH_LENGTH && outputs[1].type == TREE_NUM_MUTATIONS) {
    TrueAndMutationTexts texts{*outputs[0].text, *outputs[1].text};
    walk(root, texts);
    return;
  }
  AnyTexts texts{outputs, count};
  walk(root, texts);
}
