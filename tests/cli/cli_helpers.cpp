/*
 * Test helpers that run the built lorvane executable in throwaway directories and collect what it
 * leaves behind. TempDir makes a unique directory with mkdtemp, writes and reads files in it, and
 * removes all of it on destruction. runLorvane forks, redirects the child's streams to hidden
 * files in the directory, execs the program, and returns its status, output and peak memory.
 * startLorvane, waitFor and waitForRemover serve runs that are signalled or limited while they
 * run. The remaining helpers build parameter files and compare the outputs of different run
 * layouts.
 */
#include "cli_helpers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lorvane_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place with a unique suffix and creates the directory.
  std::string templ = (fs::temp_directory_path() / "lorvane_cli_XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& name, const std::string& content) const {
  fs::path p = path_ / name;
  // For names that include subdirectories, the parent directories are made first.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
  // The check comes after the write, so a failed open and a failed write both throw.
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return p;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

static std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

std::map<std::string, std::string> outputFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".simparam") continue;
    // Keys are paths relative to dir, so the trees of two directories compare by name.
    files[fs::relative(entry.path(), dir).string()] = slurp(entry.path());
  }
  return files;
}

std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> left;
  if (!fs::exists(dir)) return left;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // rfind with start 0 matches only at the front, so this tests whether the name starts with
    // "garbage".
    if (name.rfind("garbage", 0) == 0 || entry.path().extension() == ".tmp") left.push_back(name);
  }
  return left;
}

RunResult runLorvane(const fs::path& dir, const std::vector<std::string>& args, bool mergeStreams) {
  const fs::path outFile = dir / ".cli_stdout";
  const fs::path errFile = dir / ".cli_stderr";
  RunResult r;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Every failure in the child ends in _exit(127), so the child never returns into the test
    // process's code.
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(outFile.c_str(), "w", stdout)) _exit(127);
    // With mergeStreams, stderr shares stdout's file and errFile is never made, so the slurp below
    // yields an empty err.
    if (mergeStreams ? dup2(fileno(stdout), fileno(stderr)) < 0 : !freopen(errFile.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    std::string exe = LORVANE_EXE;
    argv.push_back(exe.data());
    // execv takes non-const char*, so the arguments are copied into strings it can point into.
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  // wait4 also reports the child's resource use; ru_maxrss is its peak resident size.
  wait4(pid, &wstatus, 0, &usage);
  // A child that was ended by a signal gives a status of -1.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.maxResidentKB = usage.ru_maxrss;
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  // The capture files are removed so they do not show up among the run's files.
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

std::string dataPar(const std::string& chromosomes, const std::string& structures, const std::string& samples) {
  return "// two demes\n2\n// sizes\n10000\n5000\n// samples\n" + samples +
         "\n// growth\n0\n0\n// matrices\n1\n// matrix\n0 0.001\n0.001 0\n// events\n0\n// chromosomes\n" +
         chromosomes + "\n" + structures + "\n";
}

std::string structure(const std::vector<std::string>& blockLines) {
  std::string s = "// blocks\n" + std::to_string(blockLines.size()) + "\n// block lines";
  for (const std::string& line : blockLines) s += "\n" + line;
  return s;
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void writeOneDeme(const TempDir& dir) {
  dir.write("deme.tpl",
            "// one deme\n1\n// size\nNPOP\n// sample\n6\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n1 0\n// blocks\n1\n// block\nFREQ 1 0 2.5e-8 OUTEXP\n");
  dir.write("deme.est", "[PARAMETERS]\n1 NPOP logunif 100 100000 output\n");
  dir.write("deme_DAFpop0.obs",
            "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\td0_5\td0_6\n998858\t500\t250\t167\t125\t100\t0\n");
}

Child startLorvane(const fs::path& dir, const std::vector<std::string>& args, unsigned long fileSizeLimit) {
  Child child;
  child.err = dir / ".child_stderr";
  const fs::path out = dir / ".child_stdout";
  // Everything the child needs is made before fork.
  std::vector<std::string> copies(args);
  std::string exe = LORVANE_EXE;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    // An ignored SIGINT or SIGTERM would stay ignored across execv, so both are set back to their
    // defaults.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (fileSizeLimit > 0) {
      // The soft and hard limits are both fileSizeLimit bytes; a write beyond that gets SIGXFSZ or
      // fails.
      rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(child.err.c_str(), "w", stderr)) _exit(127);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

int waitFor(const Child& child, double seconds) {
  int status = 0;
  // Polls every 5 ms, 200 times per second, so waitFor(c, 2) polls up to 400 times before it kills
  // the child.
  for (long k = 0; k < static_cast<long>(seconds * 200); ++k) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) return status;
    usleep(5000);
  }
  kill(child.pid, SIGKILL);
  // The killed child is reaped so it does not stay a zombie.
  waitpid(child.pid, &status, 0);
  return -1;
}

void waitForRemover(const std::string& err) {
  const std::string tag = "; process ";
  const std::size_t at = err.find(tag);
  if (at == std::string::npos) return;
  // The number after "; process " names the process whose /proc stat file is polled.
  const std::string stat = "/proc/" + std::to_string(std::atoi(err.c_str() + at + tag.size())) + "/stat";
  // 6000 polls of 10 ms each make up the 60 s limit.
  for (int k = 0; k < 6000; ++k) {
    std::ifstream in(stat);
    std::string pid, name, state;
    // The third field of /proc/N/stat is the process state.
    if (!(in >> pid >> name >> state) || state == "Z") return;  // ended (a zombie nobody reaps has ended too)
    usleep(10000);
  }
  ADD_FAILURE() << "the remover of the temporary files did not end: " << err;
}

std::size_t columnsScored(const std::string& par, const std::string& stem,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::vector<std::string>& options) {
  TempDir back;
  back.write(stem + ".par", par);
  for (const auto& [name, text] : files) back.write(stem + name, text);
  const auto r =
      runLorvane(back.path(), with({"-i", stem + ".par", "-n", "300", "-d", "-q", "-r", "3"}, options));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> table = lines(back.read(stem + "/" + stem + ".lhoods"));
  // The table must hold exactly a header and one row; anything else gives 0.
  if (table.size() != 2) return 0;
  std::size_t columns = 0;
  // Counts the tabs in the header line.
  for (char ch : table[0]) columns += ch == '\t';
  return columns;
}

std::vector<std::vector<std::string>> everyLayout() {
  return {{"-c", "1"}, {"-c", "2"}, {"-c", "4"}, {"-c", "8"}, {"-c", "0"}, {"-k", "100000"}, {"-k", "5"},
          {"-k", "1"}, {"-B", "1"}, {"-B", "3"}, {"-B", "12", "-c", "4", "-k", "1"}};
}

std::map<std::string, std::string> outputsOfEveryLayout(const std::string& par, const std::vector<std::string>& options,
                                                        const std::vector<std::vector<std::string>>& layouts,
                                                        int numSims) {
  std::map<std::string, std::string> reference;
  for (const auto& layout : layouts) {
    TempDir dir;
    dir.write("m.par", par);
    const auto args =
        with(with({"-i", "m.par", "-n", std::to_string(numSims), "-r", "17", "-q"}, options), layout);
    const RunResult r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 0) << joined(args) << r.err;
    // A failing layout stops the comparison and yields an empty map.
    if (r.status != 0) return {};
    EXPECT_TRUE(temporaries(dir.path()).empty()) << joined(args);
    const auto files = outputFiles(dir.path() / "m");
    // The first layout's files become the reference that every later layout must match byte for
    // byte.
    if (reference.empty()) {
      reference = files;
      continue;
    }
    EXPECT_EQ(files.size(), reference.size()) << joined(args);
    for (const auto& [name, text] : reference) {
      const auto found = files.find(name);
      EXPECT_TRUE(found != files.end() && found->second == text) << joined(args) << ": " << name;
    }
  }
  return reference;
}

}  // namespace lorvane_test
