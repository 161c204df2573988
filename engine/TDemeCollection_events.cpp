#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"
#include "foundation/GlobalRandom.h"

// Replaces the event list by the given events in sorted order. 0 (list unchanged) when an event
// names a deme or a matrix that does not exist, or holds a value that is not finite.
int TDemeCollection::initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents) {
  MY_TSArrayAsVector<THistoricalEvent>& events = demography.events;
  const int numMatrices = demography.migrMatrices ? demography.migrMatrices->count : 0;
  for (int e = 0; e < newEvents.count; ++e) {
    if (!newEvents[e].checkEvent(demography.numDemes(), numMatrices, e + 1)) return 0;
  }
  events.Flush();
  for (int e = 0; e < newEvents.count; ++e) {
    if (events.Add(newEvents[e]) < 0) {
      std::cerr << "TDemeCollection::initialize_events(): memory error !" << std::endl;
      return 0;
    }
  }
  demography.eventsRescaledCT = false;
  return 1;
}

int TDemeCollection::rescaleEventsCT() {
  demography.rescaleEventsCT();
  return 1;
}

// Applies event `index` at CT time t (moves, size, growth, matrix, migration switch); with record,
// logs every partial-move migrant and then the event. The emigration rates of the active demes
// are the caller's to recompute once every event of time t is applied.
int TDemeCollection::implementEventCT(int const& index, double t, bool record) {
  const MY_TSArrayAsVector<THistoricalEvent>& events = demography.events;
  if (index < 0 || index >= events.count) {
    std::cerr << "TDemeCollection::implementEventCT(): no historical event " << index << std::endl;
    return 0;
  }
  TGenealogy& g = genealogy;
  const THistoricalEvent& event = events[index];
  TDeme& source = g.demes[event.source];
  TDeme& sink = g.demes[event.sink];
  const TTinyEvent logged = TTinyEvent::historical(t, index);

  if (event.sampleActivation) {
    if (source.activeIndex == -1) {
      source.addDemeToActiveList(*this);
      if (g.migrationOn) source.updateMigrProbaToOtherDemes(*this);
    }
    if (!source.reactivateLineages(t, this)) return 0;
    // The activation is logged before the inbreeding coalescences of the sample it brings in, so
    // that a replay has the lineages in place when it meets those coalescences.
    if (record) g.logStep(logged);
    if (demography.demes[static_cast<std::size_t>(event.source)].inbreedingCoef > 0.0) {
      source.implementInbreeding(*this, t);
    }
    return 1;
  }

  if (event.source != event.sink && source.numLineages > 0) {
    if (event.migrants <= 0.0 || demography.demes[static_cast<std::size_t>(event.sink)].demeSize == 0.0) {
      if (sink.activeIndex == -1) {
        // Tree builders run in parallel batches: one line at a time.
        writeErrorMessage([&](std::ostream& os) { os << "Migration to an inactive deme (" << event.sink << ")" << std::endl; });
      }
    } else if (event.migrants >= 1.0) {
      source.removeDemeFromActiveList(*this);
      if (sink.numLineages == 0) {
        sink.addDemeToActiveList(*this);
        if (g.migrationOn) sink.updateMigrProbaToOtherDemes(*this);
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
        if (record) g.logStep(TTinyEvent::migration(t, event.source, event.sink, at));
      }
    }
  }

  applyEventDemography(event);
  if (record) g.logStep(logged);
  return 1;
}

int TDemeCollection::implementEventCTForFreqData(int const& index, double t, bool record) {
  int done = implementEventCT(index, t, record);
  if (genealogy.migrationOn) {
    computeMigrProbaPerActiveDemeForFreqData();
  } else {
    genealogy.totalMigrationRate = 0.0;
  }
  return done;
}

void TDemeCollection::applyEventDemography(const THistoricalEvent& event) {
  TGenealogy& g = genealogy;
  TDeme& sink = g.demes[event.sink];
  sink.CTsize *= event.newSize;
  if (!event.keepGrowth) {
    if (sink.set_growth_rate(event.newGrowthRate)) {
      g.isGrowing = true;
    } else {
      checkIfGrowthRate();
    }
  }
  if (!event.keepMatrix) g.curMigrMatrix = event.newMigMatrix;
  if (event.nomig) g.migrationOn = false;
}
