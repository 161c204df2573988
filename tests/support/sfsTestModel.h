#pragma once

// Demographic models with hand-built genealogies, and the expected spectra their switches ask for.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "stats/AFS.h"
#include "stats/TExpectedSFS.h"
#include "tests/support/engineModel.h"

// The expected spectra the collection's switches ask for (both allele kinds, multidimensional,
// pooled or per deme and pair), laid out for its demes, zeroed; the collection fills them.
inline void createExpectedSpectra(TDemeCollection& coll, TExpectedSFS& spectra) {
  spectra = TExpectedSFS();
  const std::vector<int> sizes = coll.demography.sampleSizes();
  if (coll.switches->isMultiSFS) {
    spectra.MSFS = std::make_unique<multiSFS>(sizes, true);
    spectra.DSFS = std::make_unique<multiSFS>(sizes, false);
  } else {
    spectra.MAF = std::make_unique<AFS>(true);
    spectra.DAF = std::make_unique<AFS>(false);
    if (coll.switches->computePooledSFS) {
      spectra.MAF->createPooledArray(sizes);
      spectra.DAF->createPooledArray(sizes);
    } else {
      spectra.MAF->createArrays(sizes);
      spectra.DAF->createArrays(sizes);
    }
  }
  coll.expSFS = &spectra;
}

// A set-up collection whose genealogy the test builds one coalescence at a time.
struct HandTree : EngineModel {
  explicit HandTree(std::initializer_list<int> sampleSizes, long seed = 1) : EngineModel(sampleSizes, seed) {
    setUp();
  }

  // The next internal node joins a and b at CT time t; the last one made is the root.
  TNode* join(TNode* a, TNode* b, double t) {
    TTree& tree = coll.genealogy.tree;
    TNode* node = &tree.node(tree.n + tree.newNodeCount++);
    node->time = t;
    node->desc1 = a;
    node->desc2 = b;
    node->ancestor = nullptr;
    a->ancestor = node;
    b->ancestor = node;
    tree.root = node;
    return node;
  }
  TNode* join(int a, int b, double t) { return join(&coll.genealogy.tree.node(a), &coll.genealogy.tree.node(b), t); }

  // A random genealogy: random pairs of the remaining lineages, at increasing times; every tip's
  // current deme is set to a random deme, as migration leaves it.
  void randomTree(GlobalRandom& g) {
    std::vector<TNode*> lineages;
    for (int i = 0; i < coll.genealogy.tree.n; ++i) {
      TNode* tip = &coll.genealogy.tree.node(i);
      tip->deme = static_cast<int>(g.NormalizedFlatDistributionValue() * coll.demography.numDemes());
      lineages.push_back(tip);
    }
    double t = 0.0;
    while (lineages.size() > 1) {
      const int k = static_cast<int>(lineages.size());
      int i = static_cast<int>(g.NormalizedFlatDistributionValue() * k);
      int j = static_cast<int>(g.NormalizedFlatDistributionValue() * (k - 1));
      if (j >= i) ++j;
      t += 0.001 + g.NormalizedFlatDistributionValue();
      TNode* node = join(lineages[i], lineages[j], t);
      lineages[std::max(i, j)] = lineages.back();
      lineages.pop_back();
      lineages[std::min(i, j)] = node;
    }
  }

  void createExpectedSpectra() { ::createExpectedSpectra(coll, spectra); }

  TExpectedSFS spectra;  // the collection's expected spectra once created
};

