#include "run/stopCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/keptFileWrites.h"
#include "run/asyncSafeText.h"
#include "run/temporaryRemover.h"

namespace stopCleanup {

namespace {

// A text the main thread replaces and a handler reads: the new text is made whole, then made the
// one read, then the old one freed. The handler runs on the main thread, between its steps, so
// it never reads a text being freed. Never freed at exit: a late signal still finds it.
class PublishedText {
 public:
  void set(const std::string& text) {
    char* made = new char[text.size() + 1];
    std::memcpy(made, text.c_str(), text.size() + 1);
    delete[] text_.exchange(made);
  }
  const char* get() const noexcept {
    const char* t = text_.load();
    return t ? t : "";
  }

 private:
  std::atomic<char*> text_{nullptr};
};

struct FileState {
  std::uintmax_t size = 0;
  long count = -1;
  const char* suffix = nullptr;
  long serial = 0;  // which file held the slot: a slot is taken again by other files
  bool used = false;
};

// The kept files. The handler reads states[activeStates] (and, in a unit, unitStart); the main
// thread writes the other copy of the states, then publishes it. A table that must grow is made
// anew, filled, published, and the old one freed.
struct FileTable {
  int capacity = 0;
  char** paths = nullptr;       // per slot: owned, null when free
  char** countPaths = nullptr;  // per slot: the path and ".count" (a count line being rewritten)
  FileState* states[2] = {nullptr, nullptr};
  FileState* unitStart = nullptr;  // the published states when the unit under way began

  explicit FileTable(int n) : capacity(n) {
    paths = new char*[n]();
    countPaths = new char*[n]();
    states[0] = new FileState[n]();
    states[1] = new FileState[n]();
    unitStart = new FileState[n]();
  }
  ~FileTable() {
    delete[] paths;
    delete[] countPaths;
    delete[] states[0];
    delete[] states[1];
    delete[] unitStart;
  }
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
};

std::atomic<FileTable*> table{nullptr};
std::atomic<int> activeStates{0};
int slotsInUse = 0;   // main thread only: every slot taken so far lies below it
long lastSerial = 0;  // main thread only

// The partial files and directories of the unit under way, in the order they were made.
struct PartialList {
  int capacity = 0;
  char** paths = nullptr;  // owned
  bool* directories = nullptr;

  explicit PartialList(int n) : capacity(n), paths(new char*[n]()), directories(new bool[n]()) {}
  ~PartialList() {
    delete[] paths;
    delete[] directories;
  }
  PartialList(const PartialList&) = delete;
  PartialList& operator=(const PartialList&) = delete;
};

std::atomic<PartialList*> partials{nullptr};
std::atomic<int> numPartials{0};

PublishedText partialFile;      // the project file being written
PublishedText unitProjectFile;  // the project file the unit under way made
PublishedText heldInUnit;       // what the files hold at the start of the unit under way
PublishedText heldOutside;      // what they hold when no unit is open
std::atomic<bool> unitOpen{false};

// Storage of the handler.
char dataBuffer[1 << 16];

char* copyOf(const std::string& text, const char* suffix = "") {
  const std::size_t more = std::strlen(suffix);
  char* made = new char[text.size() + more + 1];
  std::memcpy(made, text.data(), text.size());
  std::memcpy(made + text.size(), suffix, more + 1);
  return made;
}

FileTable& fileTable() {
  if (!table.load()) table.store(new FileTable(64));
  return *table.load();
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
  const std::size_t wordLength = asyncSafe::length(word);
  if (k == start || k + wordLength > static_cast<std::size_t>(got) || std::memcmp(head + k, word, wordLength) != 0) {
    return;  // a layout without count line (dadi)
  }
  char digits[24];
  const std::size_t newLength = static_cast<std::size_t>(asyncSafe::formatDigits(count, digits));
  const std::size_t oldLength = k - start;
  if (newLength > oldLength) return;  // never more than announced
  if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0 || !asyncSafe::writeAll(fd, digits, newLength)) return;
  const std::uintmax_t shift = oldLength - newLength;
  if (shift == 0) return;
  for (std::uintmax_t from = k; from < size;) {
    std::size_t chunk = sizeof dataBuffer;
    if (size - from < chunk) chunk = static_cast<std::size_t>(size - from);
    if (::lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return;
    const ssize_t r = ::read(fd, dataBuffer, chunk);
    if (r <= 0) return;
    if (::lseek(fd, static_cast<off_t>(from - shift), SEEK_SET) < 0 ||
        !asyncSafe::writeAll(fd, dataBuffer, static_cast<std::size_t>(r))) {
      return;
    }
    from += static_cast<std::uintmax_t>(r);
  }
  (void)::ftruncate(fd, static_cast<off_t>(size - shift));
}

void cutBack(const char* path, const char* countPath, const FileState& s) noexcept {
  (void)::unlink(countPath);  // a count line being rewritten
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
      if (whole && s.suffix && ::lseek(fd, 0, SEEK_END) >= 0) {
        (void)asyncSafe::writeAll(fd, s.suffix, asyncSafe::length(s.suffix));
      }
    }
  }
  ::close(fd);
}

void addPartial(const std::string& path, bool directory) {
  if (path.empty()) return;
  PartialList* list = partials.load();
  const int n = numPartials.load();
  if (!list || n == list->capacity) {
    PartialList* grown = new PartialList(list ? 2 * list->capacity : 16);
    for (int k = 0; k < n; ++k) {
      grown->paths[k] = list->paths[k];
      grown->directories[k] = list->directories[k];
    }
    partials.store(grown);
    delete list;
    list = grown;
  }
  list->paths[n] = copyOf(path);
  list->directories[n] = directory;
  numPartials.store(n + 1);  // the entry is whole before it is counted
}

void clearPartials() {
  const int n = numPartials.exchange(0);
  if (PartialList* list = partials.load()) {
    for (int k = 0; k < n; ++k) {
      delete[] list->paths[k];
      list->paths[k] = nullptr;
    }
  }
}

// The partial files of the data set under way: its project file, then, while its unit is open,
// its files and directories, the last made first.
void removePartials() noexcept {
  const char* partial = partialFile.get();
  if (partial[0] != '\0') (void)::unlink(partial);
  if (!unitOpen.load()) return;
  const char* project = unitProjectFile.get();
  if (project[0] != '\0') (void)::unlink(project);
  const PartialList* list = partials.load();
  for (int k = numPartials.load() - 1; list && k >= 0; --k) {
    if (list->directories[k]) {
      (void)::rmdir(list->paths[k]);
    } else {
      (void)::unlink(list->paths[k]);
    }
  }
}

}  // namespace

void setTemporaryFiles(const std::string& prefix, int lastId, const std::vector<int>& sampleSizes) {
  temporaryRemover::setLayout(prefix, lastId, sampleSizes);
}

void setPartialFile(const std::string& path) {
  partialFile.set(path);
  if (!path.empty() && unitOpen.load()) unitProjectFile.set(path);
}

void addPartialFile(const std::string& path) { addPartial(path, false); }

void addPartialDirectory(const std::string& path) { addPartial(path, true); }

int keepFile(const std::string& path) {
  if (path.empty()) return -1;
  FileTable* t = &fileTable();
  int slot = 0;
  while (slot < t->capacity && t->paths[slot]) ++slot;
  if (slot == t->capacity) {
    // Full: a table of twice the room takes every slot and state, then is made the one read.
    FileTable* grown = new FileTable(2 * t->capacity);
    for (int k = 0; k < t->capacity; ++k) {
      grown->paths[k] = t->paths[k];
      grown->countPaths[k] = t->countPaths[k];
      grown->states[0][k] = t->states[0][k];
      grown->states[1][k] = t->states[1][k];
      grown->unitStart[k] = t->unitStart[k];
    }
    table.store(grown);
    delete t;
    t = grown;
  }
  // The slot is unused in the published states: the handler passes it by until it is set.
  t->paths[slot] = copyOf(path);
  t->countPaths[slot] = copyOf(path, ".count");
  t->states[1 - activeStates.load()][slot] = FileState{0, -1, nullptr, ++lastSerial, false};
  if (slot >= slotsInUse) slotsInUse = slot + 1;
  return slot;
}

void setComplete(int slot, std::uintmax_t size, long count, const char* suffix) {
  FileTable* t = table.load();
  if (!t || slot < 0 || slot >= t->capacity || !t->paths[slot]) return;
  FileState& s = t->states[1 - activeStates.load()][slot];
  s = FileState{size, count, suffix, s.serial, true};
}

void forgetFile(int slot) {
  FileTable* t = table.load();
  if (!t || slot < 0 || slot >= t->capacity || !t->paths[slot]) return;
  t->states[1 - activeStates.load()][slot].used = false;
  publish();
  delete[] t->paths[slot];
  delete[] t->countPaths[slot];
  t->paths[slot] = nullptr;
  t->countPaths[slot] = nullptr;
}

void publish() {
  FileTable* t = table.load();
  if (!t) return;
  const int next = 1 - activeStates.load();
  activeStates.store(next);
  // The other copy follows, ready for the next changes.
  std::memcpy(static_cast<void*>(t->states[1 - next]), static_cast<const void*>(t->states[next]),
              sizeof(FileState) * static_cast<std::size_t>(slotsInUse));
}

void beginUnit(const std::string& before, const std::string& after) {
  unitOpen.store(false);
  clearPartials();
  unitProjectFile.set(std::string());
  heldInUnit.set(before);
  if (FileTable* t = table.load()) {
    std::memcpy(static_cast<void*>(t->unitStart), static_cast<const void*>(t->states[activeStates.load()]),
                sizeof(FileState) * static_cast<std::size_t>(slotsInUse));
  }
  unitOpen.store(true);
  // Read once the unit ends.
  heldOutside.set(after);
}

void endUnit() {
  unitOpen.store(false);
  clearPartials();
  unitProjectFile.set(std::string());
}

void setHeldText(const std::string& text) { heldOutside.set(text); }

const char* heldText() noexcept { return unitOpen.load() ? heldInUnit.get() : heldOutside.get(); }

void cutKeptFiles() noexcept {
  const FileTable* t = table.load();
  if (!t) return;
  const FileState* now = t->states[activeStates.load()];
  const bool inUnit = unitOpen.load();
  for (int slot = 0; slot < t->capacity; ++slot) {
    if (!now[slot].used || !t->paths[slot]) continue;
    FileState target = now[slot];
    if (inUnit) {
      // As at the start of the unit; a file kept since holds nothing complete.
      const FileState& start = t->unitStart[slot];
      target = start.used && start.serial == target.serial ? start : FileState{0, 0, nullptr, target.serial, true};
    }
    cutBack(t->paths[slot], t->countPaths[slot], target);
  }
}

int removeAll() noexcept {
  const long deadline = keptFileWrites::monotonicMicros() + kWriterWaitMicros;
  // The run's threads may be writing the files cut back below (the tree files): none starts now,
  // and those under way end while the rest is done.
  keptFileWrites::close();
  removePartials();
  const int remover = temporaryRemover::removeAll(true);
  (void)keptFileWrites::waitUntil(deadline);
  cutKeptFiles();
  return remover;
}

int removeTemporaryDirectories() noexcept { return temporaryRemover::removeAll(false); }

int removerAtWork() noexcept { return temporaryRemover::atWork(); }

}  // namespace stopCleanup
