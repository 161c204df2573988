#pragma once

// Argument vectors for the option-parser tests, and the registrations of a small program.

#include <string>
#include <vector>

#include "run/AnyOption.h"

// Holds argv storage for one parse; the parser keeps pointers into it.
struct Args {
  explicit Args(std::vector<std::string> a) : words(std::move(a)) {
    words.insert(words.begin(), "prog");
    for (auto& w : words) ptrs.push_back(w.data());
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

// Value options t and n, flags d, q and m.
inline void registerSample(AnyOption& opt) {
  opt.setOption("tplfile", 't');
  opt.setOption("numsims", 'n');
  opt.setFlag("dsfs", 'd');
  opt.setFlag("quiet", 'q');
  opt.setFlag("msfs", 'm');
}
