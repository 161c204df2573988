// Set-up of a maximisation and its likelihood evaluations: the value of one parameter into the
// model and the template, the parameter text re-read, the demes set up again, genealogies
// simulated into the run's expected spectra and the observed spectrum scored.

#include "maximisation/TBrentMinimization.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <string>

#include "foundation/interruption.h"
#include "foundation/processWide.h"
#include "run/TSimSettings.h"
#include "run/runExpectedSFS.h"
#include "stats/TObsAFS.h"

namespace {

// The spectra of the run back to zero and to absolute values, ready to sum an evaluation.
void resetForEvaluation(TDemeCollection& c) {
  c.zeroExpectedSpectra();
  for (AFS* a : {c.expMAF(), c.expDAF(), static_cast<AFS*>(c.expMSFS()), static_cast<AFS*>(c.expDSFS())}) {
    if (a) a->absoluteValues = true;
  }
}

}  // namespace

TBrentMinimization::TBrentMinimization() : values(std::make_unique<TParamValues>()) {}

void TBrentMinimization::setupBrenMinimizationSettings(const TSimSwitches& sw, int numSims, int maxNumSims,
                                                       int /*run*/, std::ofstream* stream, TObsAFS*& obs,
                                                       TSimSettings* s) {
  switches = &sw;
  numSimsPerLhood = numSims;
  maxNumSimsPerLhood = maxNumSims;
  numEvaluations = 0;
  lhoodStream = stream;
  obsSFS = obs;
  settings = s;
  model = &s->sampleParameters;
  values = std::make_unique<TParamValues>(model->parameters);
  bestParameters = *model;
}

bool TBrentMinimization::updateComplexParameterValues() {
  if (!model->computeComplexParameters()) return false;
  for (int i = model->numSimple; i < model->getNumParameters() && i < values->size(); ++i) {
    (*values)[i] = model->parameters[i].valueText();
  }
  return true;
}

int TBrentMinimization::updateParValueAndParFileNew(TParameter& p, const double& v) {
  p.setValue(v);
  if (currentParam >= 0 && currentParam < values->size()) (*values)[currentParam] = p.valueText();
  if (!updateComplexParameterValues()) return 0;
  if (!settings->createParFileFromTemplateFileNew(*values, false)) throw TEvaluationAborted{};
  return 1;
}

double TBrentMinimization::computeLhoodForParameterNew(int i, double x) {
  // No evaluation starts once a signal asked the run to stop.
  if (stopRequested()) throw TEvaluationStopped{};
  currentParam = i;
  if (!updateParValueAndParFileNew(model->parameters[i], x)) {
    ++numUnscored;
    return kWorstLhood;
  }
  // The re-read keeps the chromosome structures and every array's storage.
  if (!settings->readParFileFromString(*switches, false, 0) || !settings->setUpDemeCollection()) {
    ++numUnscored;
    return kWorstLhood;
  }
  // A parameter may set a sample size: a model the observed spectrum was not made for cannot be
  // scored against it (said once per estimation).
  const std::string why = obsSFS ? obsSFS->layoutMismatch(settings->demeCollection.demography.sampleSizes()) : "";
  if (!why.empty()) {
    if (!layoutMismatchSaid) {
      layoutMismatchSaid = true;
      std::cerr << "WARNING: " << why << ": the evaluations of such models cannot be scored" << std::endl;
    }
    ++numUnscored;
    return kWorstLhood;
  }
  return computeLhoodBySimulation(switches->isMultiSFS);
}

double TBrentMinimization::computeLhoodBySimulation(bool /*isMulti*/) {
  TDemeCollection& c = settings->demeCollection;
  if (!c.expSFS || !obsSFS) {
    std::cerr << "TBrentMinimization::computeLhoodBySimulation(): no expected or observed spectrum" << std::endl;
    throw TEvaluationAborted{};
  }
  // The spectra are sized from the model of this evaluation.
  if (!fitExpectedSpectra(*switches, *c.expSFS, c.demography.sampleSizes())) throw TEvaluationAborted{};
  resetForEvaluation(c);
  ++numEvaluations;
  ASSERT_NOT_IN_PARALLEL();
  ++evaluationsInProcess;
  const int added = settings->generateSFSPerSimulation(*switches, numSimsPerLhood, batches);
  if (added < 0 && stopRequested()) throw TEvaluationStopped{};
  if (added < 0) throw TEvaluationAborted{};
  // Only the genealogies that completed make the mean tree length.
  setSimulationCount(*c.expSFS, added, settings->blocks[0][0].mutRate);

  double lhood = kWorstLhood;
  if (added > 0 && setRelativeValues(*switches, *c.expSFS, obsSFS)) {
    const double l = settings->fittedLhood(*switches, *obsSFS);
    if (std::isfinite(l)) lhood = l;
  }
  if (!isScored(lhood)) {
    ++numUnscored;
  } else if (writeEvaluations && lhoodStream) {
    model->writeParameters(*lhoodStream, false);
    *lhoodStream << "\t" << std::fixed << std::setprecision(5) << lhood << "\n";
  }
  return lhood;
}
