// Placeholders for the temporary per-individual files. Nothing writes those files yet, so
// nothing sets tempFilesFlag; both calls fail with a message until the files are built.
#include <iostream>

#include "engine/TDemeCollection.h"
#include "engine/errorMessage.h"

int TDemeCollection::removeTempFiles() {
  std::cerr << "TDemeCollection::removeTempFiles(): temporary files are not supported yet" << std::endl;
  return 0;
}

// A chromosome holding more polymorphic sites than -k keeps in memory needs these files.
int TDemeCollection::writePolymLociToTempFiles() {
  writeErrorMessage([](std::ostream& os) {
    os << "Writing site columns to temporary files (more polymorphic sites on a chromosome than -k keeps in "
          "memory) is not available in this build"
       << std::endl;
  });
  return 0;
}
