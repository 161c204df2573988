/*
 * Prints debugging dumps to a stream: the deme's two node lists VNL and VNLR, and one
 * recombination location. writeList prints one titled list and takes a lambda that prints a single
 * field of a node. outputPosInVecNodes therefore walks VNL three times and VNLR three times, each
 * pass printing a different field.
 */
#include "dormant/recombDiagnostics.h"

#include <ostream>

#include "engine/TDeme.h"

namespace {

// One list: its title, then field of every node, entries separated by ", ", closed by ")".
template <class Field>
void writeList(std::ostream& os, const char* title, const TNodeArray& list, Field field) {
  os << title;
  for (int i = 0; i < list.size(); ++i) {
    if (i > 0) os << ", ";
    field(*list[i]);
  }
  os << ")";
}

}  // namespace

void outputPosInVecNodes(const TDeme& deme, std::ostream& os) {
  // The six lists come out in call order. The tabs and the newline before VNLR come only from the
  // titles.
  writeList(os, "VNL (", deme.VNL, [&os](const TNode& node) { os << (node.invalid ? "D" : "") << node.pos; });
  writeList(os, "\tposInVNL (", deme.VNL, [&os](const TNode& node) { os << node.posInVNL; });
  writeList(os, "\tposInVNLR (", deme.VNL, [&os](const TNode& node) { os << node.posInVNLR; });
  writeList(os, "\nVNLR (", deme.VNLR, [&os](const TNode& node) { os << (node.recombinant ? "R" : "") << node.pos; });
  writeList(os, "\tposInVNLR (", deme.VNLR, [&os](const TNode& node) { os << node.posInVNLR; });
  writeList(os, "\tposInVNL (", deme.VNLR, [&os](const TNode& node) { os << node.posInVNL; });
  os << std::endl;
}

std::ostream& operator<<(std::ostream& os, const TRecLocation& loc) {
  // A location without a branch prints -1 instead of reading a null node.
  const TNode* carrier = loc.branch ? loc.branch->node : nullptr;
  return os << "time :" << loc.time << " | " << "*bottomNode :" << (carrier ? carrier->pos : -1);
}
