#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"

int TDemeCollection::initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents) {
  int numMatrices = migrMatrices ? migrMatrices->count : 0;
  for (int e = 0; e < newEvents.count; ++e) {
    if (!newEvents[e].checkEvent(numDemes, numMatrices, e + 1)) return 0;
  }
  events.Flush();
  for (int e = 0; e < newEvents.count; ++e) {
    if (events.Add(newEvents[e]) < 0) {
      std::cerr << "TDemeCollection::initialize_events(): memory error !" << std::endl;
      return 0;
    }
  }
  eventsRescaledCT = false;
  return 1;
}

int TDemeCollection::rescaleEventsCT() {
  for (int e = 0; e < events.count; ++e) events[e].CTtime = static_cast<double>(events[e].time) / CTTimeUnit;
  eventsRescaledCT = true;
  return 1;
}

void TDemeCollection::logTinyEvent(const TTinyEvent& step) {
  if (!currentEventLog) currentEventLog = new MY_TArrayAsVector<TTinyEvent>(1000, 5000);
  currentEventLog->Add(step);
}

int TDemeCollection::implementEventCT(int const& index, double t, bool record) {
  if (index < 0 || index >= events.count) {
    std::cerr << "TDemeCollection::implementEventCT(): no historical event " << index << std::endl;
    return 0;
  }
  const THistoricalEvent& event = events[index];
  TDeme& source = demes[event.source];
  TDeme& sink = demes[event.sink];
  const TTinyEvent logged = TTinyEvent::historical(t, index);

  if (event.sampleActivation) {
    if (source.activeIndex == -1) {
      source.addDemeToActiveList(*this);
      if (migrationOn) source.updateMigrProbaToOtherDemes(*this);
    }
    if (!source.reactivateLineages(t, this)) return 0;
    // The activation is logged before the inbreeding coalescences of the sample it brings in, so
    // that a replay has the lineages in place when it meets those coalescences.
    if (record) logTinyEvent(logged);
    if (source.inbreedingCoef > 0.0) source.implementInbreeding(*this, t);
    return 1;
  }

  if (event.source != event.sink && source.numLineages > 0) {
    if (event.migrants <= 0.0 || sink.demeSize == 0.0) {
      if (sink.activeIndex == -1) {
        // Tree builders run in parallel batches: one line at a time.
        writeErrorMessage([&](std::ostream& os) { os << "Migration to an inactive deme (" << event.sink << ")" << std::endl; });
      }
    } else if (event.migrants >= 1.0) {
      source.removeDemeFromActiveList(*this);
      if (sink.numLineages == 0) {
        sink.addDemeToActiveList(*this);
        if (migrationOn) sink.updateMigrProbaToOtherDemes(*this);
      }
      for (int i = 0; i < source.numLineages; ++i) {
        TNode* lineage = source.VNL[i];
        lineage->deme = event.sink;
        sink.VNL.Add(lineage, &TNode::posInVNL);
      }
      sink.numLineages += source.numLineages;
      source.numLineages = 0;
      source.VNL.clear();
    } else {
      // Draws: one uniform per source lineage; each below the proportion sends one migrant.
      int movers = 0;
      for (int i = source.numLineages; i > 0; --i) {
        if (randomGenerator->NormalizedFlatDistributionValue() < event.migrants) ++movers;
      }
      for (int k = 0; k < movers; ++k) {
        // Draw: which of the source's lineages moves (none with one lineage left).
        int n = source.numLineages;
        int at = n == 1 ? 0 : static_cast<int>(randomGenerator->NormalizedFlatDistributionValue() * n);
        TNode* lineage = source.VNL.removeAt(at, &TNode::posInVNL);
        if (--source.numLineages == 0) source.removeDemeFromActiveList(*this);
        if (sink.numLineages == 0) sink.addDemeToActiveList(*this);
        lineage->deme = event.sink;
        sink.VNL.Add(lineage, &TNode::posInVNL);
        ++sink.numLineages;
        if (record) {
          logTinyEvent(TTinyEvent::migration(t, event.source, event.sink, at));
        }
      }
    }
  }

  applyEventDemography(event);
  if (record) logTinyEvent(logged);
  return 1;
}

void TDemeCollection::applyEventDemography(const THistoricalEvent& event) {
  TDeme& sink = demes[event.sink];
  sink.CTsize *= event.newSize;
  if (!event.keepGrowth) {
    if (sink.set_growth_rate(event.newGrowthRate)) {
      isGrowing = true;
    } else {
      checkIfGrowthRate();
    }
  }
  if (!event.keepMatrix) curMigrMatrix = event.newMigMatrix;
  if (event.nomig) migrationOn = false;
}
