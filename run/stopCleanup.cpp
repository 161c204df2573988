#include "run/stopCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/keptFileWrites.h"

namespace stopCleanup {

namespace {

// A path written in the slot the handler does not read, then made the one it reads.
struct PathPair {
  char text[2][kMaxPath] = {};
  std::atomic<int> active{0};

  void set(const std::string& path) {
    const int next = 1 - active.load();
    const std::size_t n = path.size() < static_cast<std::size_t>(kMaxPath) ? path.size() : 0;
    std::memcpy(text[next], path.data(), n);
    text[next][n] = '\0';
    active.store(next);
  }
  const char* get() const noexcept { return text[active.load()]; }
};

struct FileState {
  std::uintmax_t size = 0;
  long count = -1;
  const char* suffix = nullptr;
  bool used = false;
};

PathPair temporaryPrefix;
std::atomic<int> lastTemporaryId{-1};
PathPair partialFile;
std::atomic<int> lastRemover{0};  // the last remover made, until it is known to have ended

char filePaths[kMaxFiles][kMaxPath] = {};
bool taken[kMaxFiles] = {};  // main thread only
// The states of the files: the handler reads states[active]; the main thread writes the other,
// then publishes it.
FileState states[2][kMaxFiles];
std::atomic<int> activeStates{0};
int slotsInUse = 0;  // main thread only: every slot taken so far lies below it

// Storage of the handler.
char pathBuffer[kMaxPath + 32];
char removerPath[kMaxPath + 32];
char dataBuffer[1 << 16];

std::size_t length(const char* s) noexcept {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// dst = a followed by b (and c); false when it does not fit.
bool join(char* dst, std::size_t room, const char* a, const char* b, const char* c = "") noexcept {
  std::size_t n = 0;
  for (const char* part : {a, b, c}) {
    for (std::size_t k = 0; part[k] != '\0'; ++k) {
      if (n + 1 >= room) return false;
      dst[n++] = part[k];
    }
  }
  dst[n] = '\0';
  return true;
}

// The decimal digits of value (>= 0) into out; their number.
int formatDigits(long value, char* out) noexcept {
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 24);
  for (int k = 0; k < n; ++k) out[k] = reversed[n - 1 - k];
  return n;
}

bool writeAll(int fd, const char* data, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Removes every entry of the directory (files only: the run makes no directory inside its
// temporary ones), then the directory. A batch still at work (the stop note ends its work within
// moments) may write a file again meanwhile: the directory is listed again, for at most about
// 0.1 s.
void removeDirectory(const char* dir) noexcept {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) {
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // no such directory
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, dataBuffer, sizeof dataBuffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short reclen = 0;
        std::memcpy(&reclen, dataBuffer + at + 16, sizeof reclen);
        const char* name = dataBuffer + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) (void)::unlinkat(fd, name, 0);
        at += reclen;
      }
    }
    ::close(fd);
    if (::rmdir(dir) == 0 || errno != ENOTEMPTY) return;  // a batch still writing: list it again
  }
}

// Rewrites the count at the start of the first line ("  N observations...") of the open file of
// `size` bytes to `count`, moving the rest of the file up when the new count is shorter.
void rewriteCount(int fd, std::uintmax_t size, long count) noexcept {
  char head[64];
  if (::lseek(fd, 0, SEEK_SET) != 0) return;
  const ssize_t got = ::read(fd, head, sizeof head);
  if (got <= 0) return;
  std::size_t k = 0;
  while (k < static_cast<std::size_t>(got) && head[k] == ' ') ++k;
  const std::size_t start = k;
  while (k < static_cast<std::size_t>(got) && head[k] >= '0' && head[k] <= '9') ++k;
  const char* word = " observation";
  const std::size_t wordLength = length(word);
  if (k == start || k + wordLength > static_cast<std::size_t>(got) || std::memcmp(head + k, word, wordLength) != 0) {
    return;  // a layout without count line (dadi)
  }
  char digits[24];
  const std::size_t newLength = static_cast<std::size_t>(formatDigits(count, digits));
  const std::size_t oldLength = k - start;
  if (newLength > oldLength) return;  // never more than announced
  if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0 || !writeAll(fd, digits, newLength)) return;
  const std::uintmax_t shift = oldLength - newLength;
  if (shift == 0) return;
  for (std::uintmax_t from = k; from < size;) {
    std::size_t chunk = sizeof dataBuffer;
    if (size - from < chunk) chunk = static_cast<std::size_t>(size - from);
    if (::lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return;
    const ssize_t r = ::read(fd, dataBuffer, chunk);
    if (r <= 0) return;
    if (::lseek(fd, static_cast<off_t>(from - shift), SEEK_SET) < 0 ||
        !writeAll(fd, dataBuffer, static_cast<std::size_t>(r))) {
      return;
    }
    from += static_cast<std::uintmax_t>(r);
  }
  (void)::ftruncate(fd, static_cast<off_t>(size - shift));
}

void cutBack(const char* path, const FileState& s) noexcept {
  if (join(pathBuffer, sizeof pathBuffer, path, ".count")) (void)::unlink(pathBuffer);  // a count line being rewritten
  if (s.count == 0) {
    (void)::unlink(path);
    return;
  }
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  // Only a file longer than its complete part is cut: one no longer (its count line rewritten
  // already, which can only shorten it) is never grown.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size >= 0) {
    const std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    const bool whole = size >= s.size;
    if (size <= s.size || ::ftruncate(fd, static_cast<off_t>(s.size)) == 0) {
      if (s.count > 0) rewriteCount(fd, whole ? s.size : size, s.count);
      if (whole && s.suffix && ::lseek(fd, 0, SEEK_END) >= 0) (void)writeAll(fd, s.suffix, length(s.suffix));
    }
  }
  ::close(fd);
}

// The path of temporary directory `id` into `out`: "<prefix><id>", or, with `pid` > 0, the name it
// is given while a remover empties it, "<prefix><id>-<pid>". False when it does not fit.
bool temporaryDirectory(char* out, std::size_t room, const char* prefix, int id, long pid) noexcept {
  char number[48];
  int n = formatDigits(id, number);
  if (pid > 0) {
    number[n++] = '-';
    n += formatDigits(pid, number + n);
  }
  number[n] = '\0';
  return join(out, room, prefix, number);
}

// The remover: a process of its own that empties and removes the renamed temporary directories of
// process `owner`. It takes no signal and holds no file of the run (a pipe the run writes to closes
// when the run ends, not when the remover does).
[[noreturn]] void runRemover(const char* prefix, int last, long owner) noexcept {
  (void)::setsid();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE}) (void)::sigaction(sig, &ignore, nullptr);
  if (::syscall(SYS_close_range, 0u, ~0u, 0u) != 0) {
    for (int fd = 0; fd < 4096; ++fd) (void)::close(fd);
  }
  for (int id = 0; id <= last; ++id) {
    if (temporaryDirectory(removerPath, sizeof removerPath, prefix, id, owner)) removeDirectory(removerPath);
  }
  ::_exit(0);
}

// Removes the run's temporary files and directories. The directories are first renamed (a rename
// is one quick step whatever they hold), then emptied by a remover of their own while this process
// waits at most kRemoverWaitMicros: a run with hundreds of thousands of temporary files still ends
// at once, and the remover never touches the files of a later run in the same directory. Without
// a remover (fork refused), they are removed here. The files of the tree texts too with
// `treeFiles`. The remover still at work, or 0.
int removeTemporaries(bool treeFiles) noexcept {
  const int last = lastTemporaryId.load();
  const char* prefix = temporaryPrefix.get();
  if (prefix[0] == '\0' || last < 0) return 0;
  const long owner = static_cast<long>(::getpid());
  int renamed = 0;
  for (int id = 0; id <= last; ++id) {
    char number[24];
    number[formatDigits(id, number)] = '\0';
    if (treeFiles && join(pathBuffer, sizeof pathBuffer, prefix, number, "_trees.tmp")) (void)::unlink(pathBuffer);
    if (!temporaryDirectory(pathBuffer, sizeof pathBuffer, prefix, id, 0) ||
        !temporaryDirectory(removerPath, sizeof removerPath, prefix, id, owner)) {
      continue;
    }
    if (::rename(pathBuffer, removerPath) == 0) {
      ++renamed;
    } else if (errno != ENOENT) {
      removeDirectory(pathBuffer);
    } else if (::access(removerPath, F_OK) == 0) {
      ++renamed;  // renamed already by a stop this handler interrupted, before it made its remover
    }
  }
  if (renamed == 0) return 0;
  const pid_t remover = ::_Fork();
  if (remover == 0) runRemover(prefix, last, owner);
  if (remover > 0) lastRemover.store(static_cast<int>(remover));
  if (remover < 0) {
    for (int id = 0; id <= last; ++id) {
      if (temporaryDirectory(removerPath, sizeof removerPath, prefix, id, owner)) removeDirectory(removerPath);
    }
  }
  bool done = remover < 0;
  for (long waited = 0; !done && waited < kRemoverWaitMicros; waited += 1000) {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
    done = ::waitpid(remover, nullptr, WNOHANG) == remover;
  }
  // A batch still at work may have made its directory again meanwhile.
  for (int id = 0; id <= last; ++id) {
    if (temporaryDirectory(pathBuffer, sizeof pathBuffer, prefix, id, 0)) removeDirectory(pathBuffer);
  }
  return done ? 0 : static_cast<int>(remover);
}

}  // namespace

void setTemporaryPrefix(const std::string& prefix, int lastId) {
  lastTemporaryId.store(-1);
  temporaryPrefix.set(prefix);
  lastTemporaryId.store(prefix.empty() ? -1 : lastId);
}

void setPartialFile(const std::string& path) { partialFile.set(path); }

int keepFile(const std::string& path) {
  if (path.empty() || path.size() >= static_cast<std::size_t>(kMaxPath)) return -1;
  for (int slot = 0; slot < kMaxFiles; ++slot) {
    if (taken[slot]) continue;
    taken[slot] = true;
    std::memcpy(filePaths[slot], path.c_str(), path.size() + 1);
    if (slot >= slotsInUse) slotsInUse = slot + 1;
    return slot;
  }
  return -1;
}

void setComplete(int slot, std::uintmax_t size, long count, const char* suffix) {
  if (slot < 0 || slot >= kMaxFiles) return;
  states[1 - activeStates.load()][slot] = FileState{size, count, suffix, true};
}

void forgetFile(int slot) {
  if (slot < 0 || slot >= kMaxFiles) return;
  states[1 - activeStates.load()][slot].used = false;
  publish();
  taken[slot] = false;
}

void publish() {
  const int next = 1 - activeStates.load();
  activeStates.store(next);
  // The other copy follows, ready for the next changes.
  std::memcpy(static_cast<void*>(states[1 - next]), static_cast<const void*>(states[next]),
              sizeof(FileState) * static_cast<std::size_t>(slotsInUse));
}

int removeAll() noexcept {
  // The run's threads may be writing the files cut back below (the tree files): their writes end
  // first.
  keptFileWrites::closeAndWait(kWriterWaitMicros);
  const char* partial = partialFile.get();
  if (partial[0] != '\0') (void)::unlink(partial);
  const FileState* s = states[activeStates.load()];
  for (int slot = 0; slot < kMaxFiles; ++slot) {
    if (s[slot].used) cutBack(filePaths[slot], s[slot]);
  }
  return removeTemporaries(true);
}

int removeTemporaryDirectories() noexcept {
  return removeTemporaries(false);
}

int removerAtWork() noexcept {
  const int remover = lastRemover.load();
  if (remover <= 0) return 0;
  if (::waitpid(remover, nullptr, WNOHANG) == 0) return remover;
  lastRemover.store(0);  // ended, and reaped now
  return 0;
}

void decimalText(long value, char (&text)[24]) noexcept { text[formatDigits(value, text)] = '\0'; }

}  // namespace stopCleanup
