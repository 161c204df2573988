// Placeholders for the steps of the continuous-time coalescent that historical events call.
// They fail with a message until the coalescent defines them; this file then goes away.
#include <iostream>

#include "engine/TDemeCollection.h"

int TDeme::reactivateLineages(double const&, TDemeCollection*) {
  std::cerr << "TDeme::reactivateLineages(): ancient samples cannot enter the genealogy yet: the coalescent "
               "is not built"
            << std::endl;
  return 0;
}

int TDeme::implementInbreeding(TDemeCollection&, double const&) {
  std::cerr << "TDeme::implementInbreeding(): inbreeding cannot be applied yet: the coalescent is not built"
            << std::endl;
  return 0;
}
