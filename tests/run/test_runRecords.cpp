#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "run/runRecords.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ScratchDir {
  ScratchDir() : path(fs::temp_directory_path() / ("lorvane_records_" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
  fs::path path;
};

}  // namespace

TEST(ObservedLikelihoods, HeaderOnceThenOneLinePerRun) {
  ScratchDir dir;
  const std::string file = (dir.path / "model.lhoodObs").string();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // b = 1 and n = 1: two values per kind; the second MAF value was never computed.
  const std::vector<double> maf = {-12.345678, nan};
  const std::vector<double> daf = {-3.0, -0.000004};
  ASSERT_EQ(writeObservedLikelihoods(file, true, 2, 2, &maf, &daf), 1);
  const std::string header = "NumCoalSims\tNumObs\tMAFLHood_1\tMAFLHood_2\tDAFLHood_1\tDAFLHood_2\n";
  const std::string line1 = "1\t2\t-12.34568\tnan\t-3.00000\t-0.00000\n";
  EXPECT_EQ(slurp(file), header + line1);

  const std::vector<double> maf2 = {-1.5, -2.25};
  ASSERT_EQ(writeObservedLikelihoods(file, false, 2, 2, &maf2, &daf), 1);
  EXPECT_EQ(slurp(file), header + line1 + "1\t2\t-1.50000\t-2.25000\t-3.00000\t-0.00000\n");

  // A new first run starts the file again.
  ASSERT_EQ(writeObservedLikelihoods(file, true, 2, 2, nullptr, &daf), 1);
  EXPECT_EQ(slurp(file), "NumCoalSims\tNumObs\tDAFLHood_1\tDAFLHood_2\n1\t2\t-3.00000\t-0.00000\n");
}

// A later run that ended early keeps the header's columns: the observations it did not complete
// are NA in each kind, so the MAF and DAF columns stay where the header puts them.
TEST(ObservedLikelihoods, ARunThatEndedEarlyFillsTheHeadersColumnsWithNA) {
  ScratchDir dir;
  const std::string file = (dir.path / "model.lhoodObs").string();
  const std::vector<double> full = {-1.0, -2.0, -3.0};
  ASSERT_EQ(writeObservedLikelihoods(file, true, 3, 3, &full, &full), 1);
  const std::vector<double> partial = {-4.0, -5.0, std::numeric_limits<double>::quiet_NaN()};
  ASSERT_EQ(writeObservedLikelihoods(file, false, 3, 1, &partial, &partial), 1);
  ASSERT_EQ(writeObservedLikelihoods(file, false, 3, 0, &partial, &partial), 1);
  EXPECT_EQ(slurp(file),
            "NumCoalSims\tNumObs\tMAFLHood_1\tMAFLHood_2\tMAFLHood_3\tDAFLHood_1\tDAFLHood_2\tDAFLHood_3\n"
            "1\t3\t-1.00000\t-2.00000\t-3.00000\t-1.00000\t-2.00000\t-3.00000\n"
            "1\t3\t-4.00000\tNA\tNA\t-4.00000\tNA\tNA\n"
            "1\t3\tNA\tNA\tNA\tNA\tNA\tNA\n");
}

TEST(ObservedLikelihoods, UnwritableFileIsReported) {
  ScratchDir dir;
  const std::vector<double> maf = {1.0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(writeObservedLikelihoods((dir.path / "missing" / "x.lhoodObs").string(), true, 1, 1, &maf, nullptr), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing/x.lhoodObs"), std::string::npos);
}

TEST(ParentDirectories, MissingOnesAreCreatedAndBlockersReported) {
  ScratchDir dir;
  const fs::path deep = dir.path / "a" / "b" / "model.lhoods";
  EXPECT_EQ(makeParentDirectories(deep.string()), 1);
  EXPECT_TRUE(fs::is_directory(dir.path / "a" / "b"));
  EXPECT_EQ(makeParentDirectories(deep.string()), 1);  // already there
  EXPECT_EQ(makeParentDirectories("plain.lhoods"), 1);  // the current directory

  std::ofstream(dir.path / "file") << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(makeParentDirectories((dir.path / "file" / "sub" / "t.lhoods").string()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to create directory"), std::string::npos);
}

TEST(FormatSeconds, ThreeDecimals) {
  EXPECT_EQ(formatSeconds(0.0), "0.000");
  EXPECT_EQ(formatSeconds(1.23456), "1.235");
  EXPECT_EQ(formatSeconds(12345.6), "12345.600");
}

// A row that cannot be written whole (the file may not grow: "File too large") leaves the table as
// it was, and a table whose first row fails is not left empty; the failure names the file and the
// reason.
TEST(ObservedLikelihoods, ARowThatCannotBeWrittenWholeLeavesNothing) {
  ScratchDir dir;
  const std::string file = (dir.path / "m.lhoodObs").string();
  const std::vector<double> daf = {-1.5, -2.25};
  // 40 columns: the table is longer than the messages the test captures under the same limit.
  ASSERT_EQ(writeObservedLikelihoods(file, true, 40, 2, nullptr, &daf), 1);
  const std::string table = slurp(file);
  ASSERT_GT(table.size(), 400u);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit small{table.size() + 5, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  const int appended = writeObservedLikelihoods(file, false, 40, 2, nullptr, &daf);
  const int started = writeObservedLikelihoods((dir.path / "n.lhoodObs").string(), true, 200, 2, nullptr, &daf);
  const std::string err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(appended, 0);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(err, "Unable to write the table of likelihoods of the observed data \"" + file + "\": File too large\n"
                 "Unable to write the table of likelihoods of the observed data \"" + (dir.path / "n.lhoodObs").string() +
                 "\": File too large\n");
  EXPECT_EQ(slurp(file), table);
  EXPECT_FALSE(fs::exists(dir.path / "n.lhoodObs"));
}
