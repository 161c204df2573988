#include "engine/TNewickWriter.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "engine/TTree.h"
#include "foundation/TTextBuffer.h"
#include "tests/support/engineModel.h"
#include "tests/support/fourTipTree.h"
#include "tests/support/newickText.h"

#define LORVANE_COUNT_ALLOCATIONS_ONLY  // test_TDemeCollection_coalescentAllocations.cpp counts them
#include "tests/support/countingAllocator.h"

namespace {

// The Newick text as the tree files were first written, recursively through a stream with its
// fixed notation of 5 decimals: the reference the writer must match byte for byte.
void referenceNewick(const TNode& node, std::ostream& os, tree_output_type type, double mutRate) {
  if (node.desc1 && node.desc2) {
    os << "(";
    referenceNewick(*node.desc1, os, type, mutRate);
    os << ", ";
    referenceNewick(*node.desc2, os, type, mutRate);
    os << ")";
  } else {
    os << node.pos + 1 << "." << node.samplingDeme + 1;
  }
  if (!node.ancestor) {
    os << ";\n";
    return;
  }
  const double generations = (node.ancestor->time - node.time) * TDemeCollection::CTTimeUnit;
  const std::ios_base::fmtflags flags = os.flags();
  const std::streamsize precision = os.precision();
  os << ":" << std::fixed << std::setprecision(5);
  switch (type) {
    case TREE_BRANCH_LENGTH:
      os << generations;
      break;
    case TREE_MUTATION_SCALED:
      os << generations * mutRate;
      break;
    case TREE_NUM_MUTATIONS:
      os << node.numMutations;
      break;
    case TREE_ASCERTAINED_LENGTH:
      if (node.ascScore) {
        os << generations;
      } else {
        os << "0";
      }
      break;
  }
  os.flags(flags);
  os.precision(precision);
}

std::string reference(const TNode& root, tree_output_type type, double mutRate = 0.0) {
  std::ostringstream os;
  referenceNewick(root, os, type, mutRate);
  return os.str();
}

const tree_output_type kKinds[] = {TREE_BRANCH_LENGTH, TREE_MUTATION_SCALED, TREE_NUM_MUTATIONS,
                                   TREE_ASCERTAINED_LENGTH};

}  // namespace

// Coalescent trees of two demes that merge 500 generations ago, some tips made ancient (sampled
// halfway up their branch), with mutation counts and ascertainment scores on their branches:
// every kind of text made from the recorded walk is the reference's, alone or the true and
// mutation texts at once, appended after what the buffers held.
TEST(TNewickWriter, EveryKindIsTheStreamTextOfRandomTrees) {
  for (long seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    EngineModel model({7, 5}, seed);
    model.addEvent("500 1 0 1 1 0 0");  // deme 2 joins deme 1
    ASSERT_EQ(model.setUp(), 1);
    ASSERT_EQ(model.coll.buildTreeNoRecContinousTime(), 1);
    TTree& tree = model.coll.genealogy.tree;
    std::mt19937_64 random(static_cast<unsigned long>(seed));
    for (int i = 0; i < 23; ++i) {
      tree.node(i).numMutations = static_cast<long>(random() % 5) * (i % 3 == 0 ? 1000000007L : 1L);
      tree.node(i).ascScore = static_cast<int>(random() % 2);
    }
    for (int i = 0; i < 12; i += 3) tree.node(i).time = 0.5 * tree.node(i).ancestor->time;
    TNewickWriter writer;
    TTextBuffer walk;
    walk.append("O", 1);  // the end of an earlier walk: the next one follows it
    const std::size_t before = walk.size();
    writer.record(*tree.root, walk);
    const double rate = seed % 2 ? 2.5e-8 : 0.01;
    for (tree_output_type type : kKinds) {
      std::vector<char> text;
      std::size_t n = 0;
      ASSERT_EQ(TNewickWriter::format(walk.data() + before, walk.size() - before, type, text, n, rate), 1);
      EXPECT_EQ(std::string(text.data(), n), reference(*tree.root, type, rate)) << "kind " << type;
    }
    std::vector<char> first(8), second;
    std::memcpy(first.data(), "before;\n", 8);
    std::size_t firstLength = 8, secondLength = 0;
    ASSERT_EQ(
        TNewickWriter::formatBoth(walk.data() + before, walk.size() - before, first, firstLength, second, secondLength),
        1);
    EXPECT_EQ(std::string(first.data(), firstLength), "before;\n" + reference(*tree.root, TREE_BRANCH_LENGTH));
    EXPECT_EQ(std::string(second.data(), secondLength), reference(*tree.root, TREE_NUM_MUTATIONS));
  }
}

// Branch lengths that test the rounding: exact ties at the fifth decimal (1/64 of a generation is
// 0.015625), lengths of 0 (an inbred pair), very long and very short branches.
TEST(TNewickWriter, BranchLengthsRoundAsTheStreamDid) {
  const double ages[][3] = {{1.0 / 64, 3.0 / 64, 5.0 / 64},
                            {0.0, 0.0, 1e-7},
                            {0.000005, 0.0000149, 1e9 + 0.5},
                            {12345.678905, 1e15, 3e15}};
  for (const auto& a : ages) {
    FourTipTree t;
    t.tree.node(4).time = a[0] * kGen;
    t.tree.node(5).time = a[1] * kGen;
    t.tree.node(6).time = a[2] * kGen;
    for (tree_output_type type : kKinds) {
      EXPECT_EQ(newickText(*t.tree.root, type, 0.3), reference(*t.tree.root, type, 0.3))
          << "kind " << type << ", root at " << a[2];
    }
  }
}

namespace {

// A caterpillar of n tips: tip k (k >= 1) meets the lineage of tips 0 .. k-1 k generations ago.
struct Caterpillar {
  TTree tree;
  explicit Caterpillar(int n) : tree(n) {
    for (int i = 0; i < n; ++i) tree.node(i).samplingDeme = 0;
    TNode* below = &tree.node(0);
    for (int k = 1; k < n; ++k) {
      TNode& parent = tree.node(n + k - 1);
      parent.time = k * kGen;
      parent.desc1 = below;
      parent.desc2 = &tree.node(k);
      below->ancestor = &parent;
      tree.node(k).ancestor = &parent;
      below = &parent;
    }
    tree.root = below;
  }
  // Its text, made without a walk of the tree.
  std::string text() const {
    const int n = tree.numNodes() / 2 + 1;
    auto length = [](const TNode& node) {
      char s[64];
      std::snprintf(s, sizeof s, ":%.5f", (node.ancestor->time - node.time) * TDemeCollection::CTTimeUnit);
      return std::string(s);
    };
    std::string out(static_cast<std::size_t>(n - 1), '(');
    out += "1.1" + length(tree.node(0));
    for (int k = 1; k < n; ++k) {
      out += ", " + std::to_string(k + 1) + ".1" + length(tree.node(k)) + ")";
      out += k < n - 1 ? length(tree.node(n + k - 1)) : ";\n";
    }
    return out;
  }
};

struct DeepWalk {
  const Caterpillar* tree;
  std::string text;
};

void* writeOnSmallStack(void* arg) {
  DeepWalk& walk = *static_cast<DeepWalk*>(arg);
  walk.text = newickText(*walk.tree->tree.root, TREE_BRANCH_LENGTH);
  return nullptr;
}

}  // namespace

// A tree as deep as it has tips (200000) is written on a thread of 256 kB of stack: the walk keeps
// its own stack, where a recursion would need some 200000 frames.
TEST(TNewickWriter, DeepTreesNeedNoRecursion) {
  const Caterpillar deep(200000);
  ASSERT_EQ(deep.tree.numNodes(), 399999);
  DeepWalk walk{&deep, std::string()};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, writeOnSmallStack, &walk), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(walk.text, deep.text());
}

// The writer and its buffers keep their capacity: the second tree of the same size allocates
// nothing.
TEST(TNewickWriter, ReusedBuffersAllocateNothing) {
#if !LORVANE_COUNTING_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
  const Caterpillar tree(2000);
  TNewickWriter writer;
  TTextBuffer walk;
  std::vector<char> first, second;
  std::size_t firstLength = 0, secondLength = 0;
  writer.record(*tree.tree.root, walk);
  ASSERT_EQ(TNewickWriter::formatBoth(walk.data(), walk.size(), first, firstLength, second, secondLength), 1);
  walk.clear();
  firstLength = secondLength = 0;
  const long before = allocationCount.load();
  writer.record(*tree.tree.root, walk);
  const int made = TNewickWriter::formatBoth(walk.data(), walk.size(), first, firstLength, second, secondLength);
  EXPECT_EQ(allocationCount.load(), before);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(std::string(first.data(), firstLength), tree.text());
}
