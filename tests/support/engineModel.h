#pragma once

#include <cassert>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/TDemeCollection.h"
#include "foundation/GlobalRandom.h"
#include "foundation/MY_TArrayAsVector.h"
#include "foundation/MY_TSArrayAsVector.h"

// A demographic model set up in code, in the order the parameter-file path uses, with the run's
// switches the collection reads (coll.switches points to `switches`: set them before the step
// that reads them).
struct EngineModel {
  MY_TArrayAsVector<TMigrationMatrix> matrices;
  MY_TArrayAsVector<long> sizes;
  MY_TArrayAsVector<double> growth;
  MY_TSArrayAsVector<THistoricalEvent> events{0, 10};
  MY_TArrayAsVector<int> samples;
  MY_TArrayAsVector<double> ages;
  MY_TArrayAsVector<double> inbreeding;
  GlobalRandom generator;
  TSimSwitches switches;
  TDemeCollection coll;

  // numDemes demes of 1000 gene copies with the given samples, no growth, one zero matrix.
  explicit EngineModel(std::initializer_list<int> sampleSizes, long seed = 1)
      : EngineModel(std::vector<int>(sampleSizes), seed) {}
  explicit EngineModel(const std::vector<int>& sampleSizes, long seed = 1) {
    int numDemes = static_cast<int>(sampleSizes.size());
    addMatrix(std::vector<std::vector<double>>(numDemes, std::vector<double>(numDemes, 0.0)));
    for (int n : sampleSizes) {
      sizes.Add(1000);
      growth.Add(0.0);
      samples.Add(n);
      ages.Add(0.0);
      inbreeding.Add(0.0);
    }
    generator.InitializeGenerator(seed);
    coll.randomGenerator = &generator;
    coll.switches = &switches;
  }
  EngineModel(const EngineModel&) = delete;
  EngineModel& operator=(const EngineModel&) = delete;

  static TMigrationMatrix matrix(const std::vector<std::vector<double>>& rows) {
    TMigrationMatrix m;
    m.size = static_cast<int>(rows.size());
    [[maybe_unused]] const int allocated = m.allocate_matrix();
    assert(allocated == 1);
    for (int i = 0; i < m.size; ++i) {
      for (int j = 0; j < m.size; ++j) m.rows[i][j] = rows[i][j];
    }
    return m;
  }

  void addMatrix(const std::vector<std::vector<double>>& rows) { matrices.Add(matrix(rows)); }

  void addEvent(const std::string& line) {
    std::istringstream in(line);
    THistoricalEvent e;
    in >> e;
    events.Add(e);
  }

  // The whole set-up; 1 when every step succeeded.
  int setUp() {
    int numDemes = coll.create_demes(&matrices);
    if (!numDemes) return 0;
    if (!coll.initialize_deme_size(sizes) || !coll.initialize_growth_rates(growth) ||
        !coll.initialize_events(events) || !coll.initialize_samp_size(samples) ||
        !coll.initialize_sample_ages(ages) || !coll.initialize_inbreeding_coefficients(inbreeding)) {
      return 0;
    }
    if (!coll.create_lineagesNoRec(samples, 100)) return 0;
    coll.calcInvNChoose2(coll.genealogy.totalLineages);
    return 1;
  }

  // Demes with lineages join the active list, as a tree builder starts.
  void activatePresentDemes() {
    coll.genealogy.clearActiveList();
    for (int d = 0; d < coll.demography.numDemes(); ++d) {
      if (coll.genealogy.demes[d].numLineages > 0 && coll.demography.demes[d].sampleAge == 0.0) {
        coll.genealogy.demes[d].addDemeToActiveList(coll);
      }
    }
  }

  TNode* tip(int i) { return &coll.genealogy.tree.node(i); }

  // Slots of the nodes in deme d's lineage list, in list order.
  std::vector<int> lineages(int d) const {
    std::vector<int> out;
    const TNodeArray& list = coll.genealogy.demes[d].VNL;
    for (int i = 0; i < list.size(); ++i) out.push_back(list[i]->pos);
    return out;
  }

  std::vector<int> activeList() const {
    return std::vector<int>(coll.genealogy.activeDemes.begin(),
                            coll.genealogy.activeDemes.begin() + coll.genealogy.numActiveDemes);
  }
};
