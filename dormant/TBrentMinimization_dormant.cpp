// Operations of the maximisation that no option reaches: evaluations through a parameter file on
// disk, and the likelihood curve along one parameter.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "maximisation/TBrentMinimization.h"
#include "run/TSimSettings.h"

// Stores v in p, then writes p's text form into the slot of values at currentParam, skipping the
// write when currentParam is outside the list. The complex parameters are recomputed from that
// list only after the slot is written, because they are derived from it. Returns 0 when that
// update fails; otherwise it returns what writing the parameter file from the template returns.
int TBrentMinimization::updateParValueAndParFile(TParameter& p, const double& v) {
  p.setValue(v);
  if (currentParam >= 0 && currentParam < values->size()) (*values)[currentParam] = p.valueText();
  if (!updateComplexParameterValues()) return 0;
  return settings->createParFileFromTemplateFile(*values, false);
}

// currentParam must be set first, because updateParValueAndParFile uses it to choose the slot in
// values. When writing the file, rereading the settings or setting up the demes fails, the
// evaluation is counted as unscored and scores kWorstLhood. A file that cannot be opened aborts
// the evaluation with an exception instead.
double TBrentMinimization::computeLhoodForParameter(int i, double x) {
  currentParam = i;
  if (!updateParValueAndParFile(model->parameters[i], x)) {
    ++numUnscored;
    return kWorstLhood;
  }
  std::ifstream file(settings->tplParFileName.c_str());
  if (!file) {
    std::cerr << "Unable to open the parameter file \"" << settings->tplParFileName << "\"" << std::endl;
    throw TEvaluationAborted{};
  }
  if (!settings->readInputFile(*switches, file, false, 0, false) || !settings->setUpDemeCollection()) {
    ++numUnscored;
    return kWorstLhood;
  }
  return computeLhoodBySimulation(switches->isMultiSFS);
}

SParamLhoodArrays TBrentMinimization::computeLogCurve(double lower, double upper, int n) {
  return computeLogCurve(lower, upper, n, [this](int i, double x) { return computeLhoodForParameterNew(i, x); });
}

SParamLhoodArrays TBrentMinimization::computeLogCurve(double lower, double upper, int n,
                                                      TParameterObjective evaluate) {
  SParamLhoodArrays curve;
  // No points, or no current parameter, gives an empty curve.
  if (n < 1 || currentParam < 0) return curve;
  // For lower 0, upper 2 and n 3, the step is 1 and t runs 0, 1, 2; on the log scale x is then 1,
  // 10, 100. With n 1 the step is 0 and the single point is lower.
  const double step = n > 1 ? (upper - lower) / (n - 1) : 0.0;
  for (int k = 0; k < n; ++k) {
    // The last point is set to upper exactly, so the sum of the steps cannot land beside it by
    // rounding.
    const double t = k == n - 1 && n > 1 ? upper : lower + k * step;
    const double x = isLogScale ? std::pow(10.0, t) : t;
    const double l = evaluate(currentParam, x);
    curve.points.push_back(x);
    curve.lhoods.push_back(l);
    // The first point seeds both extremes. Because the comparison is strict, pointOfMax keeps the
    // earliest of equal maxima.
    if (k == 0 || l < curve.minLhood) curve.minLhood = l;
    if (k == 0 || l > curve.maxLhood) {
      curve.maxLhood = l;
      curve.pointOfMax = x;
    }
  }
  return curve;
}

// Writes one tab-led line: the parameter index and its name (empty for an index out of range), the
// point counts of a and b, then each curve's points followed by its likelihoods to three decimals.
void TBrentMinimization::printLogCurve(const SParamLhoodArrays& a, const SParamLhoodArrays& b,
                                       std::ostream& os) const {
  const bool known = currentParam >= 0 && currentParam < model->getNumParameters();
  os << "\t" << currentParam << "\t" << (known ? model->parameters[currentParam].name.c_str() : "") << "\t"
     << a.points.size() << "\t" << b.points.size();
  char text[64];
  for (const SParamLhoodArrays* curve : {&a, &b}) {
    for (double x : curve->points) os << "\t" << x;
    for (double l : curve->lhoods) {
      std::snprintf(text, sizeof text, "%.3f", l);
      os << "\t" << text;
    }
  }
  os << "\n";
}
