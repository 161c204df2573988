#include "engine/TNewickWriter.h"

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

}  // namespace

void TNewickWriter::append(const TNode& root, TTextBuffer& text, tree_output_type type, double mutRate) {
  const Output out{&text, type, mutRate};
  append(root, &out, 1);
}

void TNewickWriter::append(const TNode& root, const Output* outputs, int count) {
  stack_.clear();
  stack_.push_back({&root, 0});
  while (!stack_.empty()) {
    Step& step = stack_.back();
    const TNode& node = *step.node;
    const bool internal = node.desc1 && node.desc2;
    if (internal && step.done < 2) {
      // Before the first subtree "(", between the two ", ".
      const TNode* next = step.done == 0 ? node.desc1 : node.desc2;
      for (int k = 0; k < count; ++k) outputs[k].text->append(step.done == 0 ? "(" : ", ", step.done == 0 ? 1 : 2);
      ++step.done;
      stack_.push_back({next, 0});  // step is not used after this
      continue;
    }
    for (int k = 0; k < count; ++k) {
      TTextBuffer& text = *outputs[k].text;
      char* p = text.room(kStepRoom);
      if (internal) {
        *p++ = ')';
      } else {
        p = writeInteger(p, node.pos + 1);
        *p++ = '.';
        p = writeInteger(p, node.samplingDeme + 1);
      }
      text.setEnd(branchLabel(p, node, outputs[k]));
    }
    stack_.pop_back();
  }
}
