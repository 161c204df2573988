#pragma once

// The removal of the run's temporary files by a stop: from a signal handler (a stop that cannot
// wait) or by the run as it gives up a data set. A data set of hundreds of thousands of temporary
// files takes seconds to remove, so the directories are handed to a process of their own (the
// remover) and the stop ends within moments.
//
// Only what the run made is removed: the files it names (the file of every sampled gene copy, the
// file of tree walks), in its temporary directories or through a link that stands for one, then a
// directory the run made once it is empty, and a link in place of a directory. A directory is
// never listed to remove what is found there, and a directory that was there before the run (the
// user's) is never renamed or removed. Every call here is async-signal-safe and allocates nothing
// but setLayout, which the run calls on its main thread before any signal can need it.

#include <string>
#include <vector>

namespace temporaryRemover {

// Microseconds a stop waits for its remover to end before it goes on (removeAll).
inline constexpr long kWaitMicros = 100000;

// The temporary files of the run: for each collection id 0 .. lastId, the directory
// "<prefix><id>" holding the file "Ind_<deme>_<copy>.tmp" of every sampled gene copy (demes
// from 1, every copy from 1 to sampleSizes[deme - 1]), and the file of tree walks
// "<prefix><id>_trees.tmp"; `prefix` absolute (the run's output directory and "garbage"). An
// empty prefix: none. The directories there now are the user's: they keep everything but those
// files.
void setLayout(const std::string& prefix, int lastId, const std::vector<int>& sampleSizes);

// Removes the temporary files of the run (with `walkFiles`, the files of tree walks too):
//  - a directory the run made is renamed "<prefix><id>-<pid>" (one quick step whatever it holds,
//    and a later run in the same directory never meets it), then the remover unlinks its files by
//    name and removes it;
//  - through a link that stands for a directory, the remover unlinks the run's files by name in
//    the directory it leads to, and the link itself is removed at once, as the end of a data set
//    does; the directory is left;
//  - a directory that was there before the run keeps its name and everything but the run's files.
// The remover is made with every signal blocked (it never runs the program's handlers) and keeps
// them blocked; this process waits for it at most kWaitMicros. A remover still at work from an
// earlier call (a stop that gave up its data set, then a second signal) takes no second one: what
// is left is removed here. Best effort. The remover still at work, 0 when everything is done.
[[nodiscard]] int removeAll(bool walkFiles) noexcept;

// The last remover made while it is at work, else 0 (it is reaped once ended).
[[nodiscard]] int atWork() noexcept;

}  // namespace temporaryRemover
