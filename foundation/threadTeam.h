#pragma once

// The threads a step of a run may share out (the output stage of a data set, say): how many, what
// the thread that starts a parallel region does just before it, and what every thread of the
// region does first. The run passes its own thread count (-c) and its signal mask (stop signals
// stay on the thread that handles them: the threads a region creates inherit a mask without them,
// and the starting thread takes its own back as it enters); the default is one thread and nothing
// to do, which a test or a lower layer may take as it stands.
//
// Every region has the same shape, whatever the share of its threads:
//   team.startRegion();
//   #pragma omp parallel num_threads(n) if (n > 1)
//   {
//     team.enterThread();
//     ...
struct TThreadTeam {
  int threads = 1;
  void (*start)() noexcept = nullptr;  // not owned: called by the starting thread before a region; may be null
  void (*enter)() noexcept = nullptr;  // not owned: called by each thread as a region starts; may be null

  // Threads of a region, at least 1.
  int size() const { return threads > 1 ? threads : 1; }
  void startRegion() const {
    if (start) start();
  }
  void enterThread() const {
    if (enter) enter();
  }
};
