#pragma once

// The switches of a run that the spectrum code reads: the likelihoods, the frequencies, the
// readers of observed spectra and the spectrum files take them as an argument.

struct TSpectrumSwitches {
  bool includeMonoSites = true;   // -0 clears it: monomorphic sites take no part in likelihoods
  double minValidSFSEntry = 1.0;  // -C: observed cells below it are lumped / not valid
  bool foldedSFS = false;         // fold spectra before printing and likelihoods (no option sets it)
};
