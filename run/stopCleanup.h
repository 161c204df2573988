#pragma once

// What a stop that cannot wait (a second signal, or a stop that takes longer than expected) must
// still take away: the run's temporary files and directories, the project file being written, and
// what a half-written unit added to the spectrum and tree files. The run loop and the writers keep
// the paths here as they go (on the main thread, outside any handler); removeAll() acts on them
// from a signal handler with async-signal-safe calls only (open, read, write, lseek, fstat,
// ftruncate, unlink, unlinkat, rename, access, rmdir, close, nanosleep, _Fork, waitpid, setsid,
// sigaction, the getdents64 and close_range system calls) on storage made beforehand: it
// allocates nothing.
//
// Files on a path longer than kMaxPath, or beyond the kMaxFiles files kept, are not covered.

#include <cstdint>
#include <string>

namespace stopCleanup {

inline constexpr int kMaxPath = 4096;
inline constexpr int kMaxFiles = 256;

// The temporary directories of the run, "<prefix><id>" with every file in them, and the files
// "<prefix><id>_trees.tmp", for id 0 .. lastId; prefix absolute (the run's output directory and
// "garbage"). An empty prefix: none.
void setTemporaryPrefix(const std::string& prefix, int lastId);
// The project file being written, absolute; removed by a hard stop until forgotten (empty).
void setPartialFile(const std::string& path);

// A file whose complete part a hard stop keeps: kept files are numbered from 0 (-1 when the table
// is full or the path too long). The path is absolute.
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

// Microseconds a hard stop waits for the remover of its temporary files before it lets the process
// end (removeAll).
inline constexpr long kRemoverWaitMicros = 100000;
// Microseconds a hard stop waits for the writes under way on the run's threads to the files it
// cuts back (foundation/keptFileWrites.h) before it cuts them: a write is of at most about 1 MB,
// so this is many times what one takes, and the stop with its remover stays within 0.2 s.
inline constexpr long kWriterWaitMicros = 80000;

// From a signal handler: once the writes the run's threads are making to the kept files are done
// (no new one starts), removes the partial project file and cuts every kept file back to its
// complete part (its count line rewritten in place, the suffix appended; a file no longer than
// that part is never grown), then removes the temporary files and directories. The directories
// are renamed "<prefix><id>-<pid>" and emptied by a process of their own (hundreds of thousands
// of files can take seconds), waited for at most kRemoverWaitMicros. Best effort: what cannot be
// done is left. The id of the remover still at work, 0 when everything is done.
[[nodiscard]] int removeAll() noexcept;

// Outside a handler, once no thread of the run writes them: the run's temporary directories
// handed to a remover as removeAll() does (the files of the tree texts are left to their owners),
// so a stop that gives up a data set of hundreds of thousands of temporary files ends within
// moments. The id of the remover still at work, 0 when everything is done.
[[nodiscard]] int removeTemporaryDirectories() noexcept;
// The last remover made (by either call) while it is at work, else 0; async-signal-safe.
[[nodiscard]] int removerAtWork() noexcept;

// The decimal digits of value (>= 0), ended by a nul; async-signal-safe.
void decimalText(long value, char (&text)[24]) noexcept;

}  // namespace stopCleanup
