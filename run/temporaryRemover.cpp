#include "run/temporaryRemover.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "foundation/keptFileWrites.h"
#include "run/asyncSafeText.h"

namespace temporaryRemover {

namespace {

// What stood at "<prefix><id>" when the run set its layout: a directory there then is the
// user's, unless it is gone and made again since (another inode).
struct Before {
  bool directory = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// The layout of one run, made on the main thread and then only read. The storage a stop works in
// is made with it.
struct Layout {
  char* prefix = nullptr;
  int lastId = -1;
  int numDemes = 0;
  int* samples = nullptr;     // gene copies sampled per deme
  Before* before = nullptr;   // per id
  int* handed = nullptr;      // per id: a directory (or the one a link leads to) open for the remover, or -1
  int* sorted = nullptr;      // the remover's copy of `handed`, sorted
  char* path = nullptr;       // "<prefix><id>" and the names made from it
  char* renamed = nullptr;    // "<prefix><id>-<pid>"
  std::size_t room = 0;       // of path and renamed

  ~Layout() {
    delete[] prefix;
    delete[] samples;
    delete[] before;
    delete[] handed;
    delete[] sorted;
    delete[] path;
    delete[] renamed;
  }
};

// Written on the main thread; read by the stop on that thread (a handler interrupts it, never runs
// beside it) and by the remover in its own copy of the memory. Never freed at exit: a late signal
// still finds it.
std::atomic<Layout*> current{nullptr};
std::atomic<int> lastRemover{0};  // the last remover made, until it is known to have ended

// out = "<prefix><id>", then `suffix`, or with pid > 0 "<prefix><id>-<pid>". False when it does
// not fit.
bool directoryName(const Layout& l, char* out, int id, long pid, const char* suffix = "") {
  std::size_t n = 0;
  out[0] = '\0';
  if (!asyncSafe::append(out, l.room, &n, l.prefix) || !asyncSafe::appendNumber(out, l.room, &n, id)) return false;
  if (pid > 0 && (!asyncSafe::append(out, l.room, &n, "-") || !asyncSafe::appendNumber(out, l.room, &n, pid))) {
    return false;
  }
  return asyncSafe::append(out, l.room, &n, suffix);
}

// Unlinks the file of every sampled gene copy, "Ind_<deme>_<copy>.tmp", in the directory open as
// dirFd.
void unlinkGeneCopyFiles(const Layout& l, int dirFd) noexcept {
  char name[64];
  for (int d = 0; d < l.numDemes; ++d) {
    for (int k = 1; k <= l.samples[d]; ++k) {
      std::size_t n = 0;
      asyncSafe::append(name, sizeof name, &n, "Ind_");
      asyncSafe::appendNumber(name, sizeof name, &n, d + 1);
      asyncSafe::append(name, sizeof name, &n, "_");
      asyncSafe::appendNumber(name, sizeof name, &n, k);
      asyncSafe::append(name, sizeof name, &n, ".tmp");
      (void)::unlinkat(dirFd, name, 0);
    }
  }
}

// The run's files in the directory `dir` (a directory the run made: never followed through a
// link), then the directory once empty. A batch still at work may write a file again meanwhile:
// with `attempts` > 1 the files are unlinked again, 1 ms apart.
void removeDirectory(const Layout& l, const char* dir, int attempts) noexcept {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) asyncSafe::sleepMicros(1000);
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;  // gone, or no directory the run made
    unlinkGeneCopyFiles(l, fd);
    ::close(fd);
    if (::rmdir(dir) == 0 || errno != ENOTEMPTY) return;
  }
}

// A directory now at `st` was there when the run set its layout: the user's.
bool wasThere(const Layout& l, int id, const struct stat& st) {
  const Before& b = l.before[id];
  return b.directory && b.device == st.st_dev && b.inode == st.st_ino;
}

// The remover: a process of its own that removes what removeAll handed it. It runs with every
// signal blocked, as it was made, and ignores the stop signals besides; it holds no file of the
// run but the directories handed to it (a pipe the run writes to closes when the run ends, not
// when the remover does).
[[noreturn]] void runRemover(Layout& l, long owner) noexcept {
  (void)::setsid();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE}) (void)::sigaction(sig, &ignore, nullptr);
  int kept = 0;
  for (int id = 0; id <= l.lastId; ++id) {
    if (l.handed[id] < 0) continue;
    int k = kept++;
    for (; k > 0 && l.sorted[k - 1] > l.handed[id]; --k) l.sorted[k] = l.sorted[k - 1];
    l.sorted[k] = l.handed[id];
  }
  unsigned first = 0;
  for (int k = 0; k < kept; ++k) {
    const unsigned fd = static_cast<unsigned>(l.sorted[k]);
    if (fd > first) (void)::syscall(SYS_close_range, first, fd - 1, 0u);
    first = fd + 1;
  }
  (void)::syscall(SYS_close_range, first, ~0u, 0u);
  for (int id = 0; id <= l.lastId; ++id) {
    if (l.handed[id] >= 0) {
      unlinkGeneCopyFiles(l, l.handed[id]);
      ::close(l.handed[id]);
    } else if (directoryName(l, l.renamed, id, owner)) {
      removeDirectory(l, l.renamed, 1);
    }
  }
  ::_exit(0);
}

}  // namespace

void setLayout(const std::string& prefix, int lastId, const std::vector<int>& sampleSizes) {
  Layout* l = nullptr;
  if (!prefix.empty() && lastId >= 0) {
    l = new Layout;
    l->prefix = new char[prefix.size() + 1];
    std::memcpy(l->prefix, prefix.c_str(), prefix.size() + 1);
    l->lastId = lastId;
    l->numDemes = static_cast<int>(sampleSizes.size());
    l->samples = new int[sampleSizes.size() + 1];
    for (std::size_t d = 0; d < sampleSizes.size(); ++d) l->samples[d] = sampleSizes[d] > 0 ? sampleSizes[d] : 0;
    l->before = new Before[static_cast<std::size_t>(lastId) + 1];
    l->handed = new int[static_cast<std::size_t>(lastId) + 1];
    l->sorted = new int[static_cast<std::size_t>(lastId) + 1];
    l->room = prefix.size() + 64;
    l->path = new char[l->room];
    l->renamed = new char[l->room];
    for (int id = 0; id <= lastId; ++id) {
      l->handed[id] = -1;
      struct stat st {};
      if (directoryName(*l, l->path, id, 0) && ::lstat(l->path, &st) == 0 && S_ISDIR(st.st_mode)) {
        l->before[id] = Before{true, st.st_dev, st.st_ino};
      }
    }
  }
  delete current.exchange(l);
}

int atWork() noexcept {
  const int remover = lastRemover.load();
  if (remover <= 0) return 0;
  if (::waitpid(remover, nullptr, WNOHANG) == 0) return remover;
  lastRemover.store(0);  // ended, and reaped now
  return 0;
}

int removeAll(bool walkFiles) noexcept {
  Layout* const layout = current.load();
  if (!layout) return atWork();
  Layout& l = *layout;
  const long owner = static_cast<long>(::getpid());
  const int busy = atWork();
  // A remover at work keeps its directories; what is left goes here, without a second one.
  const bool handOver = busy == 0;
  int handedOver = 0;
  for (int id = 0; id <= l.lastId; ++id) {
    l.handed[id] = -1;
    if (walkFiles && directoryName(l, l.path, id, 0, "_trees.tmp")) (void)::unlink(l.path);
    if (!directoryName(l, l.path, id, 0) || !directoryName(l, l.renamed, id, owner)) continue;
    struct stat st {};
    if (::lstat(l.path, &st) != 0) {
      // Renamed already by a stop this one interrupted before it made its remover.
      if (handOver && ::lstat(l.renamed, &st) == 0 && S_ISDIR(st.st_mode)) ++handedOver;
      continue;
    }
    if (S_ISLNK(st.st_mode) || (S_ISDIR(st.st_mode) && wasThere(l, id, st))) {
      // Not the run's directory: its files are unlinked by name where they are, through the
      // link; the link goes at once, so a later run makes a directory of its own.
      const int fd = ::open(l.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;  // a link to no directory: the run wrote nothing through it
      if (S_ISLNK(st.st_mode)) (void)::unlink(l.path);
      if (handOver) {
        l.handed[id] = fd;
        ++handedOver;
      } else {
        unlinkGeneCopyFiles(l, fd);
        ::close(fd);
      }
    } else if (S_ISDIR(st.st_mode)) {
      if (handOver && ::rename(l.path, l.renamed) == 0) {
        ++handedOver;
      } else {
        removeDirectory(l, l.path, 20);
      }
    }
  }
  if (handedOver == 0) return busy;

  // The remover starts with every signal blocked, so that it never runs this program's handlers;
  // this thread's mask is back as soon as the remover is known.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  (void)::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t remover = ::_Fork();
  if (remover == 0) runRemover(l, owner);
  if (remover > 0) lastRemover.store(static_cast<int>(remover));
  (void)::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  for (int id = 0; id <= l.lastId; ++id) {
    if (l.handed[id] < 0) {
      if (remover < 0 && directoryName(l, l.renamed, id, owner)) removeDirectory(l, l.renamed, 1);
      continue;
    }
    if (remover < 0) unlinkGeneCopyFiles(l, l.handed[id]);
    ::close(l.handed[id]);
    l.handed[id] = -1;
  }
  bool done = remover < 0;
  for (const long deadline = keptFileWrites::monotonicMicros() + kWaitMicros;
       !done && keptFileWrites::monotonicMicros() < deadline;) {
    asyncSafe::sleepMicros(1000);
    done = ::waitpid(remover, nullptr, WNOHANG) == remover;
  }
  if (done) lastRemover.store(0);
  // A batch still at work may have made its directory again meanwhile.
  for (int id = 0; id <= l.lastId; ++id) {
    struct stat st {};
    if (directoryName(l, l.path, id, 0) && ::lstat(l.path, &st) == 0 && S_ISDIR(st.st_mode) && !wasThere(l, id, st)) {
      removeDirectory(l, l.path, 20);
    }
  }
  return done ? 0 : static_cast<int>(remover);
}

}  // namespace temporaryRemover
