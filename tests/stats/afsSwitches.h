#pragma once

#include "stats/AFS.h"

// Restores, at the end of a test, the process-wide switches of the spectrum classes.
struct AFSSwitches {
  bool mono = AFS::includeMonoSites;
  double minValid = AFS::minValidSFSEntry;
  double mutRate = AFS::mutRate;
  bool folded = AFS::foldedSFS;

  ~AFSSwitches() {
    AFS::includeMonoSites = mono;
    AFS::minValidSFSEntry = minValid;
    AFS::mutRate = mutRate;
    AFS::foldedSFS = folded;
  }
};
