#include "run/lorvaneMain.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>

#include "foundation/GlobalRandom.h"
#include "foundation/messageText.h"
#include "run/AnyOption.h"
#include "run/TSimSettings.h"
#include "run/commandLine.h"
#include "run/runLoop.h"
#include "run/signalHandling.h"

namespace {

std::string currentDirectory() {
  std::error_code ec;
  const auto dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

// The -r value, else (process id XOR seconds XOR microseconds) modulo 1000000.
long chooseSeed(const RunOptions& o) {
  if (o.seedGiven) return o.seed;
  timeval now{};
  gettimeofday(&now, nullptr);
  const long long mixed = static_cast<long long>(getpid()) ^ static_cast<long long>(now.tv_sec) ^
                          static_cast<long long>(now.tv_usec);
  return static_cast<long>(mixed % 1000000);
}

// "seed.txt" in the current directory: one line. 1, or 0 after a message.
int writeSeedFile(long seed) {
  errno = 0;  // the reason is the open's or the write's
  std::ofstream f("seed.txt", std::ios::trunc);
  f << "Random generator seed :" << seed << "\n";
  f.close();
  if (!f) {
    std::cerr << "Unable to write file \"seed.txt\" in the current directory" << reasonText(errno)
              << ". Exiting program." << std::endl;
    return 0;
  }
  return 1;
}

// Options, run file and checks. Proceed, or the status the program ends with.
CommandLineStatus settleOptions(int argc, char** argv, const std::string& startDir, AnyOption& opt,
                                NewArgs& newArg, RunOptions& options) {
  registerOptions(opt);
  if (argc == 1) {
    if (readRunFile(opt, startDir, argc, argv, newArg) != CommandLineStatus::Proceed) {
      return CommandLineStatus::Failure;
    }
    options.runFilePath = (std::filesystem::path(startDir) / "lvn_run.txt").string();
  }
  return settleCommandLine(opt, argc, argv, options);
}

int runProgram(int argc, char** argv, MaximisationDriver maximise) {
  const std::string startDir = currentDirectory();
  AnyOption opt;
  const ProgramClock clock;

  NewArgs newArg;
  RunOptions options;
  try {
    const CommandLineStatus status = settleOptions(argc, argv, startDir, opt, newArg, options);
    if (status != CommandLineStatus::Proceed) return status == CommandLineStatus::Success ? 0 : 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "\nOPTIONS ERROR : Failed allocating memory\n" << "Exiting." << std::endl;
    return 1;
  }
  applyProcessSwitches(options.switches);

  TSimSettings master;
  if (!prepareMasterSettings(options, master)) return 1;

  srandom(1);
  const long seed = chooseSeed(options);
  if (!writeSeedFile(seed)) return 1;
  std::cout << "\nRandom generator seed : " << seed << "\n";

  return performRuns(options, master, seed, clock, maximise);
}

}  // namespace

int lorvaneMain(int argc, char** argv, MaximisationDriver maximise) {
  ignoreFileSizeSignal();
  // SIGINT and SIGTERM stop every kind of run, from here to the end.
  const InterruptibleSection interruptible;
  try {
    const int status = runProgram(argc, argv, maximise);
    // A run stopped by a signal ends with the status the signal gives.
    const int interrupted = interruptedStatus();
    return interrupted != 0 ? interrupted : status;
  } catch (const std::bad_alloc&) {
    std::cerr << "\nNot enough memory. Exiting program." << std::endl;
    return 1;
  }
}
