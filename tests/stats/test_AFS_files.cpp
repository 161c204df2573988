/*
 * Tests of the spectrum file writers of AFS and multiSFS. A table of golden cases writes spectra
 * into a fresh ScratchDir, and the test requires both the set of files and their bytes to equal a
 * stored directory. The other tests check the count and relative number formats, and appending a
 * second observation without a header. They also check the relative form that writes nothing,
 * reporting of an unopenable path, refusal to write non-finite cells, and minor-allele file names
 * in folded output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "stats/AFS.h"
#include "stats/multiSFS.h"
#include "stats_test_util.h"

namespace {

// The expected files of each case sit in a subdirectory of this root that is named after the case.
const std::string goldenRoot = std::string(LORVANE_TEST_DATA_DIR) + "/stats/golden/";

// Each case writes some spectra into a directory; the files written must be exactly those of
// tests/data/stats/golden/<name>/, byte for byte.
struct GoldenCase {
  const char* name;
  // An ASSERT failure inside write returns from the lambda only. The file comparison that follows
  // still runs and reports what differs.
  std::function<void(const char* dir)> write;
};

const GoldenCase goldenCases[] = {
    {"daf_counts_header",
     [](const char* dir) {
       AFS s(false);
       s.createArrays({3, 0, 2});
       s.popAFS(0) = {90, 6, 3, 1};
       // Fractional cells such as 2.5 and 0.5 check that the count format does not round them
       // away.
       s.popAFS(2) = {80, 10, 2.5};
       s.pairAFS(2, 0) = {{70, 5, 2, 1}, {4, 3, 0.5, 0}, {1, 0, 0, 2}};
       ASSERT_EQ(s.printAllPopAFS(dir, "out", 1, true, 2, false, 0, false, 4, "", false), 1);
       ASSERT_EQ(s.printAllPairwiseAFS(dir, "out", 1, true, 2, false, 0, false, 4, "", false), 1);
     }},
    {"maf_counts_oneobs",
     [](const char* dir) {
       AFS s(true);
       s.createArrays({4, 1});
       s.popAFS(0) = {80, 10, 5, 0, 0};
       s.popAFS(1) = {95, 5};
       s.pairAFS(1, 0) = {{60, 8, 4, 0, 0}, {3, 2, 0.5, 0, 0}};
       ASSERT_EQ(s.printAllPopAFS(dir, "out", 0, true, 7, false, 1, false, 0, "-asc6", false), 1);
       ASSERT_EQ(s.printAllPairwiseAFS(dir, "out", 0, true, 7, false, 1, false, 0, "-asc6", false), 1);
     }},
    {"daf_relative",
     [](const char* dir) {
       AFS s(false);
       s.createArrays({3, 2});
       s.popAFS(0) = {0.9, 0.06, 0.0123, 0.0277};
       // Values such as 1.5e-07 and 0.100000001 pin the precision and notation of the relative
       // format in the golden bytes.
       s.popAFS(1) = {0.5, 1.5e-07, 0.333333333};
       s.pairAFS(1, 0) = {{0.7, 0.1, 0.05, 0.0123}, {0.02, 0.01, 0.005, 0.001}, {1e-05, 0.0001, 0.002, 0.100000001}};
       ASSERT_EQ(s.printAllPopAFS(dir, "out", 1, false, 1, true, 0, false, 0, "", false), 1);
       ASSERT_EQ(s.printAllPairwiseAFS(dir, "out", 1, false, 1, true, 0, false, 0, "", false), 1);
     }},
    {"dadi",
     [](const char* dir) {
       AFS daf(false);
       daf.createArrays({3, 1});
       daf.popAFS(0) = {90, 6, 3, 1};
       daf.popAFS(1) = {95, 5};
       daf.pairAFS(1, 0) = {{70, 5, 2.5, 1}, {4, 3, 0, 1}};
       ASSERT_EQ(daf.printAllPopAFS4dadi(dir, "out", 1, true, 1, false, false, ""), 1);
       ASSERT_EQ(daf.printAllPairwiseAFS4dadi(dir, "out", 1, true, 1, false, false, ""), 1);
       AFS maf(true);
       maf.createArrays({4});
       maf.popAFS(0) = {80, 10, 5, 0, 0};
       ASSERT_EQ(maf.printAllPopAFS4dadi(dir, "out", 1, true, 1, false, false, ""), 1);
       AFS rel(false);
       rel.createArrays({3});
       rel.popAFS(0) = {0.9, 0.06, 0.0123, 0.0277};
       ASSERT_EQ(rel.printAllPopAFS4dadi(dir, "rel", 0, false, 0, true, false, ""), 1);
     }},
    {"multi",
     [](const char* dir) {
       multiSFS d({2, 0, 1}, false);
       // Six entries for sizes {2, 0, 1}, that is (2 + 1) x (0 + 1) x (1 + 1) cells of the joint
       // spectrum. Likewise {1, 1} below takes 4 entries.
       d.sfsEntries = {97, 1, 0.5, 0, 1.5, 0};
       ASSERT_EQ(d.printSFS(dir, "out", 1, true, 1, false, 0, false, 3, false, "-asc4", false), 1);
       ASSERT_EQ(d.printSFS(dir, "out", 1, true, 1, false, 0, false, 3, true, "-asc4", false), 1);
       multiSFS m({1, 1}, true);
       m.sfsEntries = {0.5, 0.25, 0.125, 0.125};
       ASSERT_EQ(m.printSFS(dir, "rel", 0, false, 5, true, 1, false, 0, false, "", false), 1);
     }},
    {"sites",
     [](const char* dir) {
       const TSiteCounts sites{1000, 40, 2, 1, 0};
       ASSERT_EQ(AFS::printNumMonoAndPolymSites(dir, "out", 0, 3, 1, false, sites, ""), 1);
       ASSERT_EQ(AFS::printNumMonoAndPolymSites(dir, "hdr", 1, 3, 0, false, sites, ""), 1);
     }},
};

}  // namespace

TEST(SpectrumFiles, WritersMatchTheGoldenFilesByteForByte) {
  for (const GoldenCase& c : goldenCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.write(dir.str().c_str());
    const std::string golden = goldenRoot + c.name;
    // The file sets are compared first, so a missing or extra file fails before any content is
    // checked.
    ASSERT_EQ(dir.files(), ScratchDir::filesIn(golden));
    for (const std::string& f : dir.files())
      EXPECT_EQ(readWholeFile(dir.file(f)), readWholeFile(golden + "/" + f)) << f;
  }
}

TEST(SpectrumFiles, CountFormatKeepsHalfCounts) {
  struct Case {
    double value;
    const char* text;
  };
  // writeCount and writeRelative fill a caller buffer of cellTextRoom chars and return the length
  // written, which builds the string.
  char text[AFS::cellTextRoom];
  auto count = [&text](double value) { return std::string(text, AFS::writeCount(text, value)); };
  // Whole values print with no decimal point or exponent, even 1e6 and 3.5e6. Halves keep their
  // .5.
  for (const Case& c : {Case{12, "12"}, Case{2.5, "2.5"}, Case{0, "0"}, Case{1e6, "1000000"}, Case{3.5e6, "3500000"}})
    EXPECT_EQ(count(c.value), c.text);
  EXPECT_EQ(std::string(text, AFS::writeRelative(text, 0.0123)), "0.0123");
  EXPECT_EQ(AFS::ascertainmentSuffix(true, 12), "-asc12");
  EXPECT_EQ(AFS::ascertainmentSuffix(false, 12), "");
}

TEST(SpectrumFiles, AppendedObservationsFollowTheFirstWithoutHeader) {
  ScratchDir dir;
  AFS s(false);
  s.createArrays({2});
  s.popAFS(0) = {9, 1, 0};
  // The first call writes the observation-count line and the column names d0_0..d0_2. The second
  // call, with its append flag set, adds only its row.
  ASSERT_EQ(s.printAllPopAFS(dir.str().c_str(), "out", 1, true, 2, false, 0, false, 0, "", false), 1);
  s.popAFS(0) = {8, 1.5, 0.5};
  ASSERT_EQ(s.printAllPopAFS(dir.str().c_str(), "out", 0, true, 2, false, 0, true, 0, "", false), 1);
  EXPECT_EQ(readWholeFile(dir.file("out_DAFpop0.obs")), "2 observations\nd0_0\td0_1\td0_2\t\n9\t1\t0\t\n8\t1.5\t0.5\t\n");
}

TEST(SpectrumFiles, SingleObservationFormWritesNothingForRelativeValues) {
  ScratchDir dir;
  AFS s(false);
  s.createArrays({2, 2});
  // In this combination the writers report success yet create no file at all.
  EXPECT_EQ(s.printAllPopAFS(dir.str().c_str(), "out", 1, false, 1, true, 1, false, 0, "", false), 1);
  EXPECT_EQ(s.printAllPairwiseAFS(dir.str().c_str(), "out", 1, false, 1, true, 1, false, 0, "", false), 1);
  EXPECT_TRUE(dir.files().empty());
}

TEST(SpectrumFiles, UnopenableOutputFileIsReportedAsFailure) {
  ScratchDir dir;
  // A path inside a directory that does not exist, so every open fails.
  const std::string missing = dir.file("no_such_dir");
  AFS s(false);
  s.createArrays({2, 1});
  multiSFS m({2, 1}, false);
  struct Case {
    const char* what;
    std::function<int()> write;
    const char* file;
  };
  const Case cases[] = {
      {"per deme", [&] { return s.printAllPopAFS(missing.c_str(), "out", 1, true, 1, false, 0, false, 0, "", false); },
       "/out_DAFpop0.obs"},
      {"pair", [&] { return s.printAllPairwiseAFS(missing.c_str(), "out", 1, true, 1, false, 0, false, 0, "", false); },
       "/out_jointDAFpop1_0.obs"},
      {"dadi", [&] { return s.printAllPopAFS4dadi(missing.c_str(), "out", 0, true, 0, false, false, ""); },
       "/out_DAFpop0_dadi.obsSFS"},
      {"pair dadi", [&] { return s.printAllPairwiseAFS4dadi(missing.c_str(), "out", 0, false, 0, true, false, ""); },
       "/out_jointDAFpop1_0_dadi.txtSFS"},
      {"multi", [&] { return m.printSFS(missing.c_str(), "out", 1, true, 1, false, 0, false, 0, false, "", false); },
       "/out_DSFS.obs"},
      {"sites",
       [&] { return AFS::printNumMonoAndPolymSites(missing.c_str(), "out", 1, 1, 0, false, TSiteCounts{}, ""); },
       "/out_numPolymSites.obs"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.write(), 0) << c.what;
    // Each writer reports the full path it tried together with the system's message, and returns
    // 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to create the spectrum file \"" + missing + c.file + "\": No such file or directory\n")
        << c.what;
  }
}

TEST(SpectrumFiles, CellsThatAreNotNumbersAreNeverWritten) {
  ScratchDir dir;
  AFS s(false);
  s.createArrays({2, 1});
  // A NaN vector cell, an infinite matrix cell and a NaN joint cell. Each writer returns 0 and
  // leaves no file behind, not even a partial one.
  s.popAFS(0)[1] = std::numeric_limits<double>::quiet_NaN();
  s.pairAFS(1, 0)[0][1] = std::numeric_limits<double>::infinity();
  multiSFS m({1}, false);
  m.sfsEntries[1] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.printAllPopAFS(dir.str().c_str(), "out", 1, false, 1, true, 0, false, 0, "", false), 0);
  EXPECT_EQ(s.printAllPairwiseAFS(dir.str().c_str(), "out", 1, false, 1, true, 0, false, 0, "", false), 0);
  EXPECT_EQ(s.printAllPopAFS4dadi(dir.str().c_str(), "out", 1, false, 1, true, false, ""), 0);
  EXPECT_EQ(m.printSFS(dir.str().c_str(), "out", 1, false, 1, true, 0, false, 0, false, "", false), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("out_DAFpop0.txt\" is not a finite number"), std::string::npos) << err;
  EXPECT_NE(err.find("out_jointDAFpop1_0.txt\" is not a finite number"), std::string::npos) << err;
  EXPECT_TRUE(dir.files().empty());
}

TEST(SpectrumFiles, FoldedPrintingWritesMinorAlleleNames) {
  ScratchDir dir;
  AFS s(false);
  s.createArrays({3});
  s.popAFS(0) = {90, 6, 3, 1};
  // The last argument folds on output. The DAF spectrum {90, 6, 3, 1} is written as {91, 9, 0, 0}
  // under the _MAF name.
  ASSERT_EQ(s.printAllPopAFS(dir.str().c_str(), "out", 0, true, 1, false, 0, false, 0, "", true), 1);
  EXPECT_EQ(readWholeFile(dir.file("out_MAFpop0.obs")), "91\t9\t0\t0\t\n");
}
