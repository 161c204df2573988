#include <cstring>
#include <iostream>

#include "lorvane_version.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::cout << LORVANE_VERSION_BANNER << std::endl;
    return 0;
  }
  std::cerr << "lorvane: only -v is available in this build" << std::endl;
  return 1;
}
