#pragma once

// The threads a step of a run may share out (the output stage of a data set, say): how many, and
// what every thread of its parallel region does first. The run passes its own thread count (-c)
// and its signal mask (stop signals stay on the thread that handles them); the default is one
// thread and nothing to do, which a test or a lower layer may take as it stands.
struct TThreadTeam {
  int threads = 1;
  void (*enter)() noexcept = nullptr;  // not owned: called by each thread as a region starts; may be null

  // Threads of a region, at least 1.
  int size() const { return threads > 1 ? threads : 1; }
  void enterThread() const {
    if (enter) enter();
  }
};
