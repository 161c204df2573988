// Text dumps of the demographic model and of the tree nodes, for reading them while debugging; no
// caller in the program.

#include <ostream>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TNewickWriter.h"
#include "engine/TNode.h"
#include "foundation/TTextBuffer.h"

// Demes and events are numbered from 1 and migration matrices from 0, each section separated by
// rule lines.
std::ostream& operator<<(std::ostream& os, const TDemeCollection& coll) {
  const TDemography& model = coll.demography;
  for (int d = 0; d < model.numDemes(); ++d) {
    os << "\nDeme #" << d + 1 << "\n----------\n\n"
       << model.demes[static_cast<std::size_t>(d)] << "\n---------------------------------------\n";
  }
  // The null test sits in the loop condition, so a collection without matrices prints only the
  // heading of the next section.
  for (int m = 0; model.migrMatrices && m < model.migrMatrices->count; ++m) {
    os << "\nMIGRATION MATRIX " << m << "\n=================\n" << (*model.migrMatrices)[m] << "\n";
  }
  os << "\nHISTORICAL EVENTS" << "\n=================\n";
  for (int e = 0; e < model.events.count; ++e) {
    os << "\nEvent #" << e + 1 << "\n----------\n\n"
       << model.events[e] << "\n---------------------------------------\n";
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const TDemeParameters& deme) {
  os << "\n#Deme size   : " << deme.demeSize << "\n#Sample size : " << deme.sampleSize
     << "\n#Growth rate : " << deme.growthRate << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const TNode& node) {
  // A node with neither descendant prints as a tip, with its position and deme. Internal nodes
  // print their time scaled by CTTimeUnit and truncated to long, and their descendant counts.
  if (!node.desc1 && !node.desc2) {
    os << "\nTip node pos " << node.pos << " " << node.deme << "\n-----------" << "\n";
  } else {
    os << "\nInternal node pos " << node.pos << "\n----------------"
       << "\nTime since present       : " << static_cast<long>(node.time * TDemeCollection::CTTimeUnit)
       << "\nNo. of left descendents  : " << node.numLeftDesc
       << "\nNo. of right descendents : " << node.numRightDesc << "\n";
  }
  return os;
}

// Preorder walk: this node, then the whole desc1 subtree, then desc2.
void TNode::print_info(std::ostream& os) const {
  os << *this;
  if (desc1) desc1->print_info(os);
  if (desc2) desc2->print_info(os);
}

void TNode::print_tree_structure(std::ostream& os, tree_output_type const& type, double const& mutRate) const {
  TNewickWriter writer;
  TTextBuffer walk;
  // The node's subtree is recorded as a walk, then formatted into text, of which only the first n
  // characters are written.
  writer.record(*this, walk);
  std::vector<char> text;
  std::size_t n = 0;
  // The walk was just recorded: every step is known.
  (void)TNewickWriter::format(walk.data(), walk.size(), type, text, n, mutRate);
  os.write(text.data(), static_cast<std::streamsize>(n));
}
