#pragma once

// Checks a collection's invariants (TDemeCollection::verify) before every step of the builders
// and of the replay, keeping the first violation.

#include <string>

#include "engine/TDemeCollection.h"

struct Verifier {
  std::string firstViolation;  // empty while every step was consistent
  int steps = 0;               // steps observed
  static void observe(const TDemeCollection& coll, void* context) {
    auto& v = *static_cast<Verifier*>(context);
    ++v.steps;
    std::string why;
    if (v.firstViolation.empty() && !coll.genealogy.verify(&why)) {
      v.firstViolation = "step " + std::to_string(v.steps) + ": " + why;
    }
  }
  void attach(TDemeCollection& coll) {
    coll.genealogy.stepObserver = &observe;
    coll.genealogy.stepObserverContext = this;
  }
};
