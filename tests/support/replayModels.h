#pragma once

// The table of models the replay tests (live and dormant) run their trees on: between them they
// exercise every kind of record of a tree's history.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/TDemeCollection.h"
#include "tests/support/engineModel.h"

struct ReplayModel {
  const char* name;
  std::function<void(EngineModel&)> setUp;  // demes, matrices and events beyond the defaults
  std::vector<int> samples;
};

// Migrations, partial and whole moves, growth, a matrix switch, inbreeding at time 0 and at the
// activation of an ancient sample.
inline std::vector<ReplayModel> replayModels() {
  constexpr double unit = TDemeCollection::CTTimeUnit;
  return {
      {"one deme", [](EngineModel&) {}, {6}},
      {"two demes with migration",
       [](EngineModel& m) { m.matrices[0] = EngineModel::matrix({{0, 0.0005 * unit}, {0.001 * unit, 0}}); },
       {4, 3}},
      {"partial and whole moves, growth, matrix switch",
       [](EngineModel& m) {
         m.matrices[0] = EngineModel::matrix({{0, 0.0002 * unit, 0}, {0.0002 * unit, 0, 0}, {0, 0, 0}});
         m.addMatrix({{0, 0, 0.001 * unit}, {0.001 * unit, 0, 0}, {0.001 * unit, 0.001 * unit, 0}});
         m.growth[1] = 0.001;
         m.addEvent("300 1 2 0.5 1.5 keep 1");
         m.addEvent("800 2 0 1 2 0 keep");
         m.addEvent("900 1 0 1 1 -0.0005 keep");
       },
       {4, 4, 2}},
      {"ancient inbred sample and inbreeding at time 0",
       [](EngineModel& m) {
         m.matrices[0] = EngineModel::matrix({{0, 0.0005 * unit}, {0.0005 * unit, 0}});
         m.ages[1] = 400.7;
         m.inbreeding[1] = 0.9;
         m.inbreeding[0] = 0.5;
         m.events.Add(THistoricalEvent::sampleActivationEvent(1, 400.7));
         m.addEvent("2000 1 0 1 1 keep keep");
       },
       {4, 4}},
  };
}

// The model set up with its generator seeded by seed.
inline std::unique_ptr<EngineModel> makeReplayModel(const ReplayModel& entry, long seed) {
  auto model = std::make_unique<EngineModel>(entry.samples, seed);
  entry.setUp(*model);
  EXPECT_EQ(model->setUp(), 1) << entry.name;
  return model;
}
