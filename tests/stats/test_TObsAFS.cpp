/*
 * Round-trip and error tests for TObsAFS, the reader of observed spectra. Each test writes spectra
 * with the AFS or multiSFS printers, or writes raw text, into a ScratchDir. It then reads them
 * back through readObsAFS (per-deme and pair files), readPooledObsAFS or readObsMultiSFS, each
 * given a path prefix, the model's sample sizes, the allele kind and a suffix. File names are
 * built as prefix, then a kind such as _DAFpop0, _jointDAFpop2_0, _DAFpooled or _DSFS, then the
 * suffix and .obs. The tests check the cells read, the exact stderr messages of refused or missing
 * files, that a failed read keeps nothing, and what layoutMismatch reports when the model's sample
 * sizes differ from those read.
 */
#include "stats/TObsAFS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "stats_test_util.h"

namespace {

// Fills every cell of a spectrum with distinct values, some of them half counts.
void fillDistinct(AFS& s, double start) {
  // Each cell gets a value 0.5 above the one before, walking jointAFS from row to block to cell,
  // so a cell read back into the wrong place fails the comparison.
  double v = start;
  for (auto& row : s.jointAFS)
    for (auto& block : row)
      for (auto& cells : block)
        for (double& cell : cells) {
          cell = v;
          v += 0.5;
        }
}

}  // namespace

TEST(TObsAFS, PerDemeFilesRoundTripForOneSampledDemeAmongSeveral) {
  for (bool isMAF : {false, true}) {
    SCOPED_TRACE(isMAF ? "minor" : "derived");
    ScratchDir dir;
    // Only deme 1 is sampled, with 5 gene copies, so its spectrum has 6 cells, for 0 to 5 copies
    // of the allele.
    const std::vector<int> sizes{0, 5, 0};
    AFS first(isMAF), second(isMAF);
    first.createArrays(sizes);
    second.createArrays(sizes);
    first.popAFS(1) = {90, 4, 3, 2, 1, 0};
    second.popAFS(1) = {80, 5, 2.5, 2.5, 0, 0};
    ASSERT_EQ(first.printAllPopAFS(dir.str().c_str(), "out", 1, true, 2, false, 0, false, 3, "", false), 1);
    // The two calls differ only in their third and eighth arguments. The file then holds both
    // observations (numObs is 2 below), so this call adds to the file the first call wrote.
    ASSERT_EQ(second.printAllPopAFS(dir.str().c_str(), "out", 0, true, 2, false, 0, true, 3, "", false), 1);
    // Demes 0 and 2 have no samples, so one per-deme file is written, and its name carries the
    // allele kind.
    EXPECT_EQ(dir.files(), (std::set<std::string>{isMAF ? "out_MAFpop1.obs" : "out_DAFpop1.obs"}));

    TObsAFS obs;
    ASSERT_TRUE(obs.readObsAFS(dir.file("out").c_str(), sizes, isMAF, "", TSpectrumSwitches{}));
    const std::vector<AFS>& read = isMAF ? obs.MAF : obs.DAF;
    // Only the vector of the allele kind asked for is filled; the other stays empty.
    EXPECT_TRUE((isMAF ? obs.DAF : obs.MAF).empty());
    EXPECT_EQ(obs.numObs, 2);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].isMAF);  // observations are held as derived-allele objects
    EXPECT_EQ(read[0].popAFS(1), first.popAFS(1));
    EXPECT_EQ(read[1].popAFS(1), second.popAFS(1));
  }
}

TEST(TObsAFS, PairFilesRoundTripForEverySampledPair) {
  ScratchDir dir;
  // Three sampled demes give three pairs; each file is named with the higher deme first, as in
  // pop3_2.
  const std::vector<int> sizes{2, 0, 1, 3};  // demes 0, 2 and 3 sampled
  AFS first(false), second(false);
  first.createArrays(sizes);
  second.createArrays(sizes);
  fillDistinct(first, 0);
  fillDistinct(second, 1000);
  ASSERT_EQ(first.printAllPairwiseAFS(dir.str().c_str(), "out", 1, true, 2, false, 0, false, 0, "-asc4", false), 1);
  // The suffix -asc4 goes between the pair's demes and .obs, and the reader is given the same
  // suffix.
  ASSERT_EQ(second.printAllPairwiseAFS(dir.str().c_str(), "out", 0, true, 2, false, 0, true, 0, "-asc4", false), 1);
  EXPECT_EQ(dir.files(), (std::set<std::string>{"out_jointDAFpop2_0-asc4.obs", "out_jointDAFpop3_0-asc4.obs",
                                                 "out_jointDAFpop3_2-asc4.obs"}));

  // No per-deme file: the observation count comes from the first pair's file.
  TObsAFS obs;
  ASSERT_TRUE(obs.readObsAFS(dir.file("out").c_str(), sizes, false, "-asc4", TSpectrumSwitches{}));
  ASSERT_EQ(obs.DAF.size(), 2u);
  for (auto [i, j] : {std::pair{2, 0}, std::pair{3, 0}, std::pair{3, 2}}) {
    // Each pair of demes is compared cell by cell for both observations, so a swapped observation
    // or transposed pair shows up.
    EXPECT_EQ(obs.DAF[0].pairAFS(i, j), first.pairAFS(i, j)) << i << "," << j;
    EXPECT_EQ(obs.DAF[1].pairAFS(i, j), second.pairAFS(i, j)) << i << "," << j;
  }
  // Observations hold no storage for the deme without samples.
  EXPECT_EQ(obs.DAF[0].blockIndex, (std::vector<int>{0, -1, 1, 2}));
  EXPECT_EQ(obs.DAF[0].jointAFS.size(), 3u);
}

TEST(TObsAFS, PooledFileRoundTripsUnderItsReadingName) {
  ScratchDir dir;
  const std::vector<int> sizes{2, 0, 1};
  AFS pooled(true);
  pooled.createPooledArray(sizes);
  // Pooling sizes {2, 0, 1} gives 3 gene copies, hence 4 cells.
  pooled.popAFS(0) = {50, 3, 1.5, 0};
  // The pooled counts are written by the per-deme writer under the generic name + "_pooled".
  ASSERT_EQ(pooled.printAllPopAFS(dir.str().c_str(), "out_pooled", 1, true, 1, false, 0, false, 0, "", false), 1);
  ASSERT_EQ(dir.files(), std::set<std::string>{"out_pooled_MAFpop0.obs"});
  // The writer names the file out_pooled_MAFpop0.obs, but readPooledObsAFS opens prefix +
  // "_MAFpooled.obs", so the file is renamed before reading.
  std::filesystem::rename(dir.file("out_pooled_MAFpop0.obs"), dir.file("out_MAFpooled.obs"));

  TObsAFS obs;
  ASSERT_TRUE(obs.readPooledObsAFS(dir.file("out").c_str(), sizes, true, ""));
  ASSERT_EQ(obs.MAF.size(), 1u);
  EXPECT_TRUE(obs.MAF[0].pooledLayout);
  EXPECT_EQ(obs.MAF[0].popAFS(0), pooled.popAFS(0));
}

TEST(TObsAFS, MultidimensionalFileRoundTripsAndSetsTheValidCells) {
  for (bool isMAF : {false, true}) {
    SCOPED_TRACE(isMAF ? "minor" : "derived");
    ScratchDir dir;
    const std::vector<int> sizes{2, 0, 1};
    multiSFS first(sizes, isMAF), second(sizes, isMAF);
    // Sample sizes {2, 0, 1} give (2+1)*(0+1)*(1+1) = 6 cells in each multidimensional spectrum.
    first.sfsEntries = {97, 1, 0.5, 0, 1.5, 0};
    second.sfsEntries = {90, 2, 0, 3, 0.5, 1};
    ASSERT_EQ(first.printSFS(dir.str().c_str(), "out", 1, true, 2, false, 0, false, 2, false, "", false), 1);
    ASSERT_EQ(second.printSFS(dir.str().c_str(), "out", 0, true, 2, false, 0, true, 2, false, "", false), 1);

    TObsAFS obs;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(obs.readObsMultiSFS(dir.file("out").c_str(), sizes, isMAF, "", TSpectrumSwitches{}));
    const std::string warnings = testing::internal::GetCapturedStderr();
    const std::vector<multiSFS>& read = isMAF ? obs.MSFS : obs.DSFS;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].sfsEntries, first.sfsEntries);
    EXPECT_EQ(read[1].sfsEntries, second.sfsEntries);
    EXPECT_EQ(read[1].isMAF, isMAF);
    // The valid cells are those of the last observation read (count >= 1).
    ASSERT_TRUE(obs.validSFSEntries.has_value());
    // In the second observation {90, 2, 0, 3, 0.5, 1}, cells 0, 1, 3 and 5 hold at least 1. Cell 4
    // holds 0.5, and cell 2 holds 0, which is neither counted as valid nor as invalid.
    EXPECT_EQ(*obs.validSFSEntries, (std::vector<int>{0, 1, 3, 5}));
    // The sites of the last observation add up to 90+2+0+3+0.5+1 = 96.5. Of those, the 0.5 in a
    // cell below 1 is counted as invalid.
    EXPECT_EQ(obs.totNumObsSites, 96.5);
    EXPECT_EQ(obs.totInvalidObsSites, 0.5);
    EXPECT_NE(warnings.find("Warning, reading more than one observed SFS, only the last read SFS will be used\n"
                            "for validating SFS entries\n"),
              std::string::npos);
  }
}

TEST(TObsAFS, ReReadingWithAnotherCountOrLayoutRebuildsTheStorage) {
  ScratchDir dir;
  // File a holds 3 observations for one deme of 3 gene copies (4 cells each); file b holds 1
  // observation for one deme of 1 copy (2 cells).
  writeWholeFile(dir.file("a_DAFpop0.obs"), "3 observations\nlabels\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  writeWholeFile(dir.file("b_DAFpop0.obs"), "1 observations\nlabels\n7 8\n");
  TObsAFS obs;
  ASSERT_TRUE(obs.readObsAFS(dir.file("a").c_str(), {3}, false, "", TSpectrumSwitches{}));
  ASSERT_EQ(obs.DAF.size(), 3u);
  ASSERT_TRUE(obs.readObsAFS(dir.file("b").c_str(), {1}, false, "", TSpectrumSwitches{}));
  // The second read replaces the three objects of the first with one object sized for the new
  // sample sizes, instead of reusing the old storage.
  ASSERT_EQ(obs.DAF.size(), 1u);
  EXPECT_EQ(obs.DAF[0].sampleSizes, std::vector<int>{1});
  EXPECT_EQ(obs.DAF[0].popAFS(0), (std::vector<double>{7, 8}));
}

TEST(TObsAFS, CarriageReturnsTrailingTextAndAByteOrderMarkAreTolerated) {
  // The same file is read with and without a leading byte-order mark.
  for (const std::string& start : {std::string(), std::string("\xEF\xBB\xBF")}) {
    ScratchDir dir;
    writeWholeFile(dir.file("w_DAFpop0.obs"),
                   start + " 1 observations\r\nd0_0\td0_1\td0_2\r\n5\t2.5\t1\t// note 99\r\n");
    TObsAFS obs;
    ASSERT_TRUE(obs.readObsAFS(dir.file("w").c_str(), {2}, false, "", TSpectrumSwitches{}));
    EXPECT_EQ(obs.DAF[0].popAFS(0), (std::vector<double>{5, 2.5, 1}));
  }
}

// Files that must be refused, with the message naming the file ("{f}" stands for its path).
TEST(TObsAFS, MalformedFilesAreRefusedWithTheirMessage) {
  // The kind picks the reader and, for the per-deme reader, the allele kind passed to it.
  enum Kind { perDeme, perDemeMAF, pooled, multi };
  struct Case {
    const char* what;
    Kind kind;
    std::vector<int> sizes;
    const char* file;
    const char* text;
    const char* message;
  };
  // Worked sizes behind the messages: {5} needs 6 numbers per row; {2, 1} needs 3*2 = 6
  // multidimensional cells; pooled {1, 2} means 3 copies and 4 cells; a pair file for {2, 4} has
  // rows with deme 0's 2+1 = 3 cells. Counts must be finite and not negative, each observation
  // must add up to more than 0, and the first line's count must be an integer of at least 1.
  const Case cases[] = {
      {"multidimensional sizes differ from the model", multi, {4, 0, 6}, "x_DSFS.obs",
       "1 observations\n3\t4\t0\t8\n1 2 3\n",
       "\nError! multiSFS file \"{f}\" holds 3 demes with sample sizes 4 0 8; the model has 3 demes with sample "
       "sizes 4 0 6\n"},
      {"multidimensional deme count differs", multi, {4, 0, 6}, "x_DSFS.obs", "1 observations\n2\t4\t6\n1 2 3\n",
       "\nError! multiSFS file \"{f}\" holds 2 demes with sample sizes 4 6; the model has 3 demes with sample "
       "sizes 4 0 6\n"},
      {"multidimensional line 2 unreadable", multi, {1}, "x_DSFS.obs", "1 observations\ntwo demes\n1 2\n",
       "\nError! Line 2 of multiSFS file \"{f}\" must hold the number of demes and one sample size per deme\n"},
      {"multidimensional observation truncated", multi, {2, 1}, "x_DSFS.obs", "1 observations\n2\t2\t1\n1 2 3\n4\n",
       "\nError! Observed SFS file \"{f}\", observation 1: found 4 of the 6 cells expected\n"},
      {"per-deme row short", perDeme, {5}, "x_DAFpop0.obs", "2 observations\nlabels\n1 2 3 4 5 6\n1 2 3\n",
       "\nError! Observed SFS file \"{f}\", observation 2, row 1: found 3 of the 6 numbers expected\n"},
      {"per-deme number unparsable", perDeme, {5}, "x_DAFpop0.obs", "1 observations\nlabels\n1 2 x 4 5 6\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: cell 3 (\"x\") is not a finite number\n"},
      // Counts must be finite numbers.
      {"per-deme count not a number", perDeme, {2}, "x_DAFpop0.obs", "1 observations\nlabels\n5 nan 1\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: cell 2 (\"nan\") is not a finite number\n"},
      {"pair count infinite", perDeme, {1, 1}, "x_jointDAFpop1_0.obs",
       "1 observation\n\td0_0\td0_1\nd1_0\t5\t1\nd1_1\tinf\t0\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 2: cell 1 (\"inf\") is not a finite number\n"},
      {"pooled count beyond the doubles", pooled, {1, 1}, "x_DAFpooled.obs", "1 observations\nlabels\n4 1e999 1\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: cell 2 (\"1e999\") is not a finite number\n"},
      {"multidimensional count infinite", multi, {1}, "x_DSFS.obs", "1 observations\n1\t1\n3 -inf\n",
       "\nError! Observed SFS file \"{f}\", observation 1: cell 2 (\"-inf\") is not a finite number\n"},
      {"fewer observations than announced", perDeme, {1}, "x_DAFpop0.obs", "3 observations\nlabels\n1 2\n3 4\n",
       "\nError! Observed SFS file \"{f}\", observation 3, row 1: found 0 of the 2 numbers expected\n"},
      {"pair row missing", perDeme, {1, 2}, "x_jointDAFpop1_0.obs",
       "1 observation\n\td0_0\td0_1\nd1_0\t5\t1\nd1_1\t2\t0\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 3: found 0 of the 2 numbers expected\n"},
      {"pooled row short", pooled, {1, 2}, "x_DAFpooled.obs", "1 observations\nlabels\n4 3 2\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: found 3 of the 4 numbers expected\n"},
      {"negative count", perDeme, {2}, "x_DAFpop0.obs", "1 observations\nlabels\n10 -2 1\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: the count -2 is negative\n"},
      {"negative pair count", perDeme, {1, 1}, "x_jointDAFpop1_0.obs",
       "1 observation\n\td0_0\td0_1\nd1_0\t5\t1\nd1_1\t-0.5\t0\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 2: the count -0.5 is negative\n"},
      {"negative pooled count", pooled, {1, 1}, "x_DAFpooled.obs", "1 observations\nlabels\n4 3 -1\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: the count -1 is negative\n"},
      {"negative multidimensional count", multi, {1}, "x_DSFS.obs", "1 observations\n1\t1\n3 -4\n",
       "\nError! Observed SFS file \"{f}\", observation 1: the count -4 is negative\n"},
      // Spectra made for another sample size: more cells than the model's sample sizes give.
      {"per-deme file of 10 copies for a deme of 4", perDeme, {4}, "x_DAFpop0.obs",
       "1 observations\nlabels\n90 9 8 7 6 5 4 3 2 1 0\n",
       "\nError! Observed SFS file \"{f}\", observation 1 holds the spectrum of 10 gene copies of deme 0 where the "
       "model samples 4\n"},
      {"one number too many", perDeme, {2}, "x_DAFpop0.obs", "1 observations\nlabels\n5\t2.5\t1\t99\n",
       "\nError! Observed SFS file \"{f}\", observation 1 holds the spectrum of 3 gene copies of deme 0 where the "
       "model samples 2\n"},
      {"a minor-allele line of another size", perDemeMAF, {2}, "x_MAFpop0.obs", "1 observations\nlabels\n5\t2.5\t1\t99\n",
       "\nError! Observed SFS file \"{f}\", observation 1 holds the spectrum of 3 gene copies of deme 0 where the "
       "model samples 2\n"},
      {"pair file of 8 and 10 copies for demes of 4 and 2", perDeme, {2, 4}, "x_jointDAFpop1_0.obs",
       "1 observations\nlabels\nd1_0 1 2 3 4 5 6 7 8 9 10 11\nd1_1 1 2 3 4 5 6 7 8 9 10 11\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: found 11 cells where the sample sizes of the model "
       "give 3 (a spectrum of another sample size?)\n"},
      {"pooled file of a larger sample", pooled, {1, 2}, "x_DAFpooled.obs", "1 observations\nlabels\n4 3 2 1 0\n",
       "\nError! Observed SFS file \"{f}\", observation 1, row 1: found 5 cells where the sample sizes of the model "
       "give 4 (a spectrum of another sample size?)\n"},
      {"cells after the last cell of a multidimensional observation", multi, {2, 1}, "x_DSFS.obs",
       "1 observations\n2\t2\t1\n1 2 3\n4 5 6 7 8\n",
       "\nError! Observed SFS file \"{f}\", observation 1: found 8 cells where the sample sizes of the model give 6 "
       "(a spectrum of another sample size?)\n"},
      // Spectra appended under a count line of their own (as template runs once wrote them).
      {"second count line in a per-deme file", perDeme, {2}, "x_DAFpop0.obs",
       "2 observations\nlabels\n5 2 1\n2 observations\nlabels\n4 3 2\n",
       "\nError! Observed SFS file \"{f}\", observation 2: a second count line (\"2 observations\") where the "
       "observation belongs: a file holds one count line, before its first observation\n"},
      {"second count line in a pair file", perDeme, {1, 1}, "x_jointDAFpop1_0.obs",
       "2 observations\nlabels\nd1_0 5 2\nd1_1 1 1\n2 observations\nlabels\nd1_0 5 2\nd1_1 1 1\n",
       "\nError! Observed SFS file \"{f}\", observation 2: a second count line (\"2 observations\") where the "
       "observation belongs: a file holds one count line, before its first observation\n"},
      {"second count line in a multidimensional file", multi, {1}, "x_DSFS.obs",
       "2 observations. No. of demes and sample sizes are on next line\n1\t1\n3 4\n"
       "2 observations. No. of demes and sample sizes are on next line\n1\t1\n3 4\n",
       "\nError! Observed SFS file \"{f}\", observation 2: a second count line (\"2 observations. No. of demes and "
       "sample sizes are on next line\") where the observation belongs: a file holds one count line, before its "
       "first observation\n"},
      // A spectrum whose cells add up to 0 holds no site: it cannot be scored.
      {"per-deme observation of zeros", perDeme, {2}, "x_DAFpop0.obs", "2 observations\nlabels\n5 2 1\n0 0 0\n",
       "\nError! Observed SFS file \"{f}\", observation 2: its cells add up to 0: it holds no site\n"},
      {"pair observation of zeros", perDeme, {1, 1}, "x_jointDAFpop1_0.obs",
       "1 observation\n\td0_0\td0_1\nd1_0\t0\t0\nd1_1\t0\t0\n",
       "\nError! Observed SFS file \"{f}\", observation 1: its cells add up to 0: it holds no site\n"},
      {"pooled observation of zeros", pooled, {1, 1}, "x_DAFpooled.obs", "1 observations\nlabels\n0 0 0\n",
       "\nError! Observed SFS file \"{f}\", observation 1: its cells add up to 0: it holds no site\n"},
      {"multidimensional observation of zeros", multi, {1}, "x_DSFS.obs", "1 observations\n1\t1\n0 0\n",
       "\nError! Observed SFS file \"{f}\", observation 1: its cells add up to 0: it holds no site\n"},
      {"no observation", perDeme, {1}, "x_DAFpop0.obs", "0 observations\nlabels\n",
       "\nError! The first line of observed SFS file \"{f}\" must start with the number of observations (an "
       "integer of at least 1); found \"0\"\n"},
      {"count not a number", multi, {1}, "x_DSFS.obs", "one observation\n1\t1\n3 4\n",
       "\nError! The first line of observed SFS file \"{f}\" must start with the number of observations (an "
       "integer of at least 1); found \"one\"\n"},
  };
  // Each case gets a fresh directory and reader, so no file or state from a previous case can make
  // a read pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.file(c.file);
    writeWholeFile(path, c.text);
    TObsAFS obs;
    // The prefix x matches the x_ start of every file name in the table.
    const std::string prefix = dir.file("x");
    testing::internal::CaptureStderr();
    bool ok = true;
    switch (c.kind) {
      case perDeme: ok = obs.readObsAFS(prefix.c_str(), c.sizes, false, "", TSpectrumSwitches{}); break;
      case perDemeMAF: ok = obs.readObsAFS(prefix.c_str(), c.sizes, true, "", TSpectrumSwitches{}); break;
      case pooled: ok = obs.readPooledObsAFS(prefix.c_str(), c.sizes, false, ""); break;
      // All multidimensional cases read derived-allele files, so the reader looks for x_DSFS.obs.
      case multi: ok = obs.readObsMultiSFS(prefix.c_str(), c.sizes, false, "", TSpectrumSwitches{}); break;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    std::string expected = c.message;
    // The message names the full path of the file, so the {f} placeholder is swapped for the path
    // written above before comparing the whole of stderr.
    expected.replace(expected.find("{f}"), 3, path);
    EXPECT_EQ(err, expected);
    // Whatever the reader had taken in before the fault, a refused file must leave every
    // observation vector empty.
    EXPECT_TRUE(obs.DAF.empty() && obs.MAF.empty() && obs.DSFS.empty()) << "nothing half-read is kept";
  }
}

TEST(TObsAFS, MissingFilesAreReported) {
  ScratchDir dir;
  const std::string prefix = dir.file("none");
  TObsAFS obs;
  testing::internal::CaptureStderr();
  // Both demes are sampled, yet the message names the pair file. A missing file at this point is a
  // notice, not an error: the run goes on without those likelihoods.
  EXPECT_FALSE(obs.readObsAFS(prefix.c_str(), {2, 3}, true, "-asc2", TSpectrumSwitches{}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nNo observed spectrum \"" + prefix + "_jointMAFpop1_0-asc2.obs\": the run goes on without its likelihoods\n");

  testing::internal::CaptureStderr();
  // For the minor allele with isMAF true, the multidimensional file is looked for as _MSFS.obs.
  EXPECT_FALSE(obs.readObsMultiSFS(prefix.c_str(), {2, 3}, true, "", TSpectrumSwitches{}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nNo observed spectrum \"" + prefix + "_MSFS.obs\": the run goes on without its likelihoods\n");

  testing::internal::CaptureStderr();
  // With both sample sizes 0 there is no file to look for, and this is reported as an error rather
  // than as a missing spectrum.
  EXPECT_FALSE(obs.readObsAFS(prefix.c_str(), {0, 0}, false, "", TSpectrumSwitches{}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nError! No deme has samples: there is no observed SFS to read\n");

  // A count taken from the first deme's file, but a pair file missing.
  writeWholeFile(prefix + "_DAFpop0.obs", "1 observations\nlabels\n1 2 3\n");
  testing::internal::CaptureStderr();
  // Once the per-deme file has given the count, a missing pair file is an error naming the file,
  // not the notice seen above.
  EXPECT_FALSE(obs.readObsAFS(prefix.c_str(), {2, 3}, false, "", TSpectrumSwitches{}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nError! Unable to open file \"" + prefix + "_jointDAFpop1_0.obs\"\n");
}

TEST(TObsAFS, MissingPooledFileLeavesItsNameInWhereAmI) {
  ScratchDir dir;
  // CurrentDir makes the scratch directory the working directory, so where.ami is written there.
  CurrentDir here(dir.str());
  TObsAFS obs;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(obs.readPooledObsAFS("../obs/run", {4}, false, "-asc3"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "\nNo observed spectrum \"../obs/run_DAFpooled-asc3.obs\": the run goes on without its likelihoods\n");
  // where.ami holds the path of the missing file as given, relative and with its suffix, and no
  // newline.
  EXPECT_EQ(readWholeFile(dir.file("where.ami")), "../obs/run_DAFpooled-asc3.obs");
}

TEST(TObsAFS, PairReaderRefusesASingleDeme) {
  AFS s(false);
  s.createArrays({2});
  std::istringstream in("1 observations\nlabels\n1 2 3\n");
  long pos = 0;
  testing::internal::CaptureStderr();
  // Asking for the pair (0, 0) of a single-deme spectrum returns 0 and prints the message below,
  // without reading the stream.
  EXPECT_EQ(s.readObsPopPairAFS(in, 0, 0, pos, "f", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nUnable to read population-specific observed AFS from call to joint AFS reading procedure\n");
}

// Observations read for one model, scored under another (a template row of other sample sizes):
// the first file whose demes or sizes differ is named with the deme and both sizes.
TEST(TObsAFS, LayoutMismatchNamesTheFileTheDemeAndBothSizes) {
  ScratchDir dir;
  const std::string prefix = dir.file("x");
  writeWholeFile(dir.file("x_DAFpop0.obs"), "1 observations\nlabels\n5 2 1\n");
  // Pair files have one row per copy count of the higher deme and one cell per copy count of the
  // lower deme: deme 1 of 1 copy gives 2 rows of 3 cells for deme 0 of 2 copies.
  writeWholeFile(dir.file("x_jointDAFpop1_0.obs"), "1 observations\nlabels\nd1_0 5 2 1\nd1_1 1 1 0\n");
  writeWholeFile(dir.file("x_jointDAFpop2_0.obs"), "1 observations\nlabels\nd2_0 5 2 1\nd2_1 1 1 0\n");
  writeWholeFile(dir.file("x_jointDAFpop2_1.obs"), "1 observations\nlabels\nd2_0 5 2\nd2_1 1 1\n");
  writeWholeFile(dir.file("x_DAFpooled.obs"), "1 observations\nlabels\n5 2 1 1\n");
  // The multidimensional file declares 2 demes of 1 copy each, so it has 2*2 = 4 cells.
  writeWholeFile(dir.file("x_DSFS.obs"), "1 observations\n2\t1\t1\n5 2 1 1\n");
  struct Case {
    const char* what;
    int kind;  // 0 per deme and pair, 1 pooled, 2 multidimensional
    std::vector<int> read;
    std::vector<int> model;
    // For the pooled kind only the total of the sample sizes is compared: {2, 1} and {1, 2} both
    // pool to 3 copies and fit, while {1, 1} pools to 2 and does not.
    std::string clause;  // empty: the model fits
  };
  const std::vector<Case> cases = {
      {"same sizes", 0, {2}, {2}, ""},
      {"one deme, other size", 0, {2}, {3},
       "the observed spectrum \"" + dir.file("x_DAFpop0.obs") + "\" holds 2 gene copies of deme 0 where the model samples 3"},
      {"a deme no longer sampled", 0, {2, 1, 1}, {2, 0, 1},
       "the observed spectrum \"" + dir.file("x_jointDAFpop1_0.obs") +
           "\" holds 1 gene copies of deme 1 where the model samples 0"},
      {"a deme more", 0, {2}, {2, 4},
       "the observed spectrum \"" + dir.file("x_DAFpop0.obs") + "\" holds 0 gene copies of deme 1 where the model samples 4"},
      {"pooled total", 1, {2, 1}, {1, 1},
       "the observed spectrum \"" + dir.file("x_DAFpooled.obs") +
           "\" holds 3 gene copies (every deme pooled) where the model samples 2"},
      {"pooled, same total", 1, {2, 1}, {1, 2}, ""},
      {"multidimensional, a deme more", 2, {1, 1}, {1, 1, 0},
       "the observed spectrum \"" + dir.file("x_DSFS.obs") + "\" holds 2 demes where the model has 3"},
      {"multidimensional, other size", 2, {1, 1}, {1, 2},
       "the observed spectrum \"" + dir.file("x_DSFS.obs") + "\" holds 1 gene copies of deme 1 where the model samples 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TObsAFS obs;
    bool ok = false;
    switch (c.kind) {
      case 0: ok = obs.readObsAFS(prefix.c_str(), c.read, false, "", TSpectrumSwitches{}); break;
      case 1: ok = obs.readPooledObsAFS(prefix.c_str(), c.read, false, ""); break;
      default: ok = obs.readObsMultiSFS(prefix.c_str(), c.read, false, "", TSpectrumSwitches{}); break;
    }
    ASSERT_TRUE(ok);
    // Checked against the sizes just read, layoutMismatch is empty. Against other sizes it names
    // the first file found to differ, with the deme and both sizes.
    EXPECT_EQ(obs.layoutMismatch(c.read), "");
    EXPECT_EQ(obs.layoutMismatch(c.model), c.clause);
  }
}
