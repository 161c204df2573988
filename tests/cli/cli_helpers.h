#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lorvane_test {

// What one run of the built program left behind.
struct RunResult {
  int status = -1;   // exit status, or -1 when the process did not exit normally
  std::string out;   // standard output
  std::string err;   // error stream
  long maxResidentKB = 0;  // peak resident memory of the process, in KiB
};

// A fresh, empty directory under the system's temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (relative to the directory) with the given content; returns its full path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  // Reads a file relative to the directory; empty when it does not exist.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The lines of a text, without their newlines.
std::vector<std::string> lines(const std::string& text);

// Every output file under dir but the parameter echo (".simparam": it records timings), by path
// relative to dir, with its content.
std::map<std::string, std::string> outputFiles(const std::filesystem::path& dir);

// Names of the temporary directories ("garbage...") and files (".tmp") left under dir.
std::vector<std::string> temporaries(const std::filesystem::path& dir);

// Runs the lorvane executable with the given arguments in directory `dir`. With mergeStreams the
// error stream goes to the same file as standard output (RunResult::out holds both, in the order
// a terminal shows them; err stays empty).
RunResult runLorvane(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     bool mergeStreams = false);

// A parameter file of data: two demes of 10000 and 5000 gene copies exchanging migrants, with the
// given samples, chromosome line ("5 0": five chromosomes of one structure) and structures (each
// "// blocks", its block count, "// block lines" and the block lines: structure()).
std::string dataPar(const std::string& chromosomes, const std::string& structures, const std::string& samples = "6\n4");
// A structure of the given block lines.
std::string structure(const std::vector<std::string>& blockLines);

// The arguments of a command line joined by blanks (for failure messages).
std::string joined(const std::vector<std::string>& args);
// args followed by more.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more);

// The estimation fixture "deme": one deme of NPOP gene copies, 6 sampled ("deme.tpl", FREQ with
// OUTEXP), NPOP log-uniform from 100 to 100000 ("deme.est"), and its observed derived spectrum
// ("deme_DAFpop0.obs"): 10^6 sites, class k holding 10^6 x 2 x 10000 x 2.5e-8 / k sites.
void writeOneDeme(const TempDir& dir);

// A run of the program started in a directory, to be signalled or limited while it runs.
struct Child {
  int pid = -1;
  std::filesystem::path err;  // its error stream, ".child_stderr" in the directory
};

// Starts lorvane in dir (standard output to ".child_stdout") with SIGINT and SIGTERM at their
// defaults and, when fileSizeLimit > 0, no file allowed to grow beyond that many bytes.
Child startLorvane(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   unsigned long fileSizeLimit = 0);

// Waits for the child (at most `seconds`, then kills it); its wait status, -1 when it had to be
// killed.
int waitFor(const Child& child, double seconds);

// A stop that could not wait may leave the removal of its temporary files to a process of their
// own, which it names on the error stream `err` ("...; process N removes the temporary files"):
// waits (at most 60 s) until that process has ended.
void waitForRemover(const std::string& err);

// The columns of the likelihood table a FREQ run of the model `par` writes (-d, with `options`)
// when it scores `files` (names after `stem`, copied in beside `stem`.par) as its observed
// spectra: one per observation read; 0 when the run writes no table.
std::size_t columnsScored(const std::string& par, const std::string& stem,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::vector<std::string>& options = {});

// The layouts of the same simulations outputsOfEveryLayout runs by default: -c 1, 2, 4, 8, 0;
// -k 100000, 5, 1; -B 1, 3, 12.
std::vector<std::vector<std::string>> everyLayout();
// Runs the model `par` (as m.par, with the given options, numSims data sets, seed 17) once per
// layout (the options each run adds) and expects every run to succeed, leave no temporary file
// and write the same output files as the first, which it returns.
std::map<std::string, std::string> outputsOfEveryLayout(const std::string& par, const std::vector<std::string>& options,
                                                        const std::vector<std::vector<std::string>>& layouts = everyLayout(),
                                                        int numSims = 3);

}  // namespace lorvane_test
