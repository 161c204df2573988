#pragma once

// The threads a step of a run may share out (the batches of a data set, the output stage, ...):
// how many, and what every thread of a parallel region does first. The run passes its own thread
// count (-c) and its signal rule (the stop signals stay with the thread that handles them: every
// other thread blocks them as it enters a region); the default is one thread and nothing to do,
// which a test or a lower layer may take as it stands.
//
// Every parallel region of the program is one of the two helpers below, so that no region can
// forget the rule: region() runs a body once on each thread (the body may share out loops with
// `#pragma omp for`), forEach() shares out the indices of a loop.

struct TThreadTeam {
  int threads = 1;
  void (*enter)() noexcept = nullptr;  // not owned: called by each thread as a region starts; may be null

  // Threads of a region, at least 1.
  int size() const { return threads > 1 ? threads : 1; }
  void enterThread() const {
    if (enter) enter();
  }
  // body() on each thread of a region of `numThreads` threads (one: the calling thread alone).
  template <class Body>
  void region(int numThreads, Body&& body) const {
#pragma omp parallel num_threads(numThreads > 1 ? numThreads : 1) if (numThreads > 1)
    {
      enterThread();
      body();
    }
  }

  // How forEach() shares out the indices: in fixed shares in index order (static), or one chunk
  // at a time to the next free thread (dynamic).
  enum class Schedule { Static, Dynamic };

  // body(i) for i = 0 .. n-1 on a region of `numThreads` threads, shared out by `schedule` (dynamic
  // chunks of `chunk` indices). Whatever the schedule, which thread runs an index must change no
  // result: outputs and random streams depend on the indices alone.
  template <class Body>
  void forEach(int numThreads, long n, Schedule schedule, int chunk, Body&& body) const {
    region(numThreads, [&] {
      if (schedule == Schedule::Dynamic) {
#pragma omp for schedule(dynamic, chunk)
        for (long i = 0; i < n; ++i) body(i);
      } else {
#pragma omp for schedule(static)
        for (long i = 0; i < n; ++i) body(i);
      }
    });
  }
};
