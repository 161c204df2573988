// Placeholder for the removal of the temporary per-individual files. Nothing writes those files
// yet, so nothing sets tempFilesFlag; the call fails with a message until the files are built.
#include <iostream>

#include "engine/TDemeCollection.h"

int TDemeCollection::removeTempFiles() {
  std::cerr << "TDemeCollection::removeTempFiles(): temporary files are not supported yet" << std::endl;
  return 0;
}
