#pragma once

// What a stop that cannot wait (a second signal, or a stop that takes longer than expected) must
// still take away: the run's temporary files and directories (run/temporaryRemover.h), the
// partial files of the data set under way (its project file, its directories of spectra), and
// what a half-written unit added to the spectrum, tree and batch-list files. The run loop and the
// writers note all of it here as they go, on the main thread and outside any handler, in storage
// made then (grown as the run opens more files); removeAll() acts on it from a signal handler,
// which runs on the main thread alone (run/signalHandling.h), with async-signal-safe calls only
// (open, read, write, lseek, fstat, ftruncate, unlink, unlinkat, rename, rmdir, close, nanosleep,
// clock_gettime, _Fork, waitpid, setsid, sigaction, pthread_sigmask, the close_range system call):
// it allocates nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace stopCleanup {

// ---- Temporary files ----
// The run's temporary files: for each collection id 0 .. lastId, the directory "<prefix><id>"
// with the file "Ind_<deme>_<copy>.tmp" of every gene copy sampled (sampleSizes, per deme), and
// the file of tree walks "<prefix><id>_trees.tmp"; prefix absolute (the run's output directory and
// "garbage"). An empty prefix: none.
void setTemporaryFiles(const std::string& prefix, int lastId, const std::vector<int>& sampleSizes);

// ---- Partial files of the data set under way ----
// The project file being written, absolute; removed by a hard stop until forgotten (empty), and,
// while a unit is open, until the unit ends.
void setPartialFile(const std::string& path);
// A file, or a directory the run made, of the unit under way (absolute): a hard stop removes
// them, the files first, the directories once empty. Forgotten when the unit ends.
void addPartialFile(const std::string& path);
void addPartialDirectory(const std::string& path);

// ---- Kept files ----
// A file whose complete part a hard stop keeps: kept files are numbered from 0 (-1 for an empty
// path). The path is absolute. The table grows with the files the run keeps.
[[nodiscard]] int keepFile(const std::string& path);
// What file `slot` holds complete: `size` bytes; with count >= 0, a count line ("N observations")
// that must say `count` (0: nothing complete, the file is removed); with `suffix`, a text a hard
// stop appends after cutting (a static string: "end;\n" closes an open tree block).
void setComplete(int slot, std::uintmax_t size, long count, const char* suffix);
// The file is no longer watched (published at once, with every state set before); its slot may
// be taken again.
void forgetFile(int slot);
// The states set since the last publish are the ones a hard stop acts on, all at once.
void publish();

// ---- Units ----
// A unit is a data set: it is written to several files (project file, batch list, spectra,
// trees), each of which marks its own progress. From beginUnit to endUnit a hard stop leaves every
// kept file as it stood at beginUnit (a file kept since is removed) and removes the unit's project
// file and partial files, so that no file holds a part of the data set, and it says `before` of
// what the files hold; after endUnit (the data set complete in every file) it acts on the latest
// states and says `after`. Outside units it says the text of setHeldText.
void beginUnit(const std::string& before, const std::string& after);
void endUnit();
void setHeldText(const std::string& text);

// Microseconds a hard stop waits for the writes under way on the run's threads to the files it
// cuts back (foundation/keptFileWrites.h), counted from the signal: a write is of at most about
// 1 MB, so this is many times what one takes, and the stop with its remover stays within 0.2 s.
inline constexpr long kWriterWaitMicros = 80000;

// From a signal handler: no write to a kept file starts any more; the partial files go, the
// temporary files are handed to a remover (run/temporaryRemover.h, which it waits for at most
// 0.1 s), then, once the writes under way are done (at most kWriterWaitMicros after the call),
// every kept file is cut back to its complete part (its count line rewritten in place, the suffix
// appended; a file no longer than that part is never grown). Best effort: what cannot be done is
// left. The id of the remover still at work, 0 when everything is done.
[[nodiscard]] int removeAll() noexcept;
// The cut of the kept files again, just before the process ends: a write that started before the
// stop and outlasted its wait lands before it (a file already cut stays as it is).
void cutKeptFiles() noexcept;
// What the files hold once removeAll() is done (the text of the open unit, or the latest); "" when
// none was said.
[[nodiscard]] const char* heldText() noexcept;

// Outside a handler, once no thread of the run writes them: the run's temporary directories
// handed to a remover as removeAll() does (the files of the tree walks are left to their owners),
// so a stop that gives up a data set of hundreds of thousands of temporary files ends within
// moments. The id of the remover still at work, 0 when everything is done.
[[nodiscard]] int removeTemporaryDirectories() noexcept;
// The last remover made (by either call) while it is at work, else 0; async-signal-safe.
[[nodiscard]] int removerAtWork() noexcept;

}  // namespace stopCleanup
