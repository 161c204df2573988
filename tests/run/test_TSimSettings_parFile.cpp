/*
 * Reads parameter-file text with readInputFile and checks what TSimSettings stores, what it
 * echoes, and the exact error stream. ParSections supplies a default file section by section; each
 * case edits some sections, and the line numbers in the expected messages follow from where the
 * edited text falls. Accepted texts must return 1 with stderr empty, and refused ones must return
 * 0 with exactly the expected stderr text. The last tests read real files in a temporary directory
 * and check the derived output names, the simparam record and the console echo against checked-in
 * files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "runTestSupport.h"

namespace {

// Reads text with default switches as run 0. newStructures false asks the reader to keep the
// structures it already holds, as RereadKeepsStructuresOnlyWhenTheyFit checks.
int readText(TSimSettings& s, const std::string& text, bool newStructures = true) {
  std::istringstream is(text);
  return s.readInputFile(TSimSwitches{}, is, newStructures, 0, false);
}

// An accepted file: edit changes the default sections, and check asserts on the settings read from
// them.
struct AcceptedCase {
  const char* name;
  std::function<void(ParSections&)> edit;
  std::function<void(const TSimSettings&)> check;
};

}  // namespace

// Files the reader accepts, each with what it must store.
TEST(ParameterFile, ReadsEachLineFormAsDescribed) {
  // Migration rates are stored multiplied by CTTimeUnit, so the expected rates are scaled the same
  // way.
  const double ct = TDemeCollection::CTTimeUnit;
  const std::vector<AcceptedCase> cases = {
      {"sample line with the size only",
       [](ParSections& p) { p.samples = "10"; },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.sampleSizes[0], 10);
         EXPECT_EQ(s.sampleAges[0], 0.0);
         EXPECT_EQ(s.inbreedingCoefs[0], 0.0);
         EXPECT_EQ(s.numEvents, 0);
       }},
      {"sample line with an age adds an activation event",
       [](ParSections& p) { p.samples = "10 500.7"; },
       [](const TSimSettings& s) {
         EXPECT_DOUBLE_EQ(s.sampleAges[0], 500.7);
         ASSERT_EQ(s.numEvents, 1);
         EXPECT_TRUE(s.events[0].sampleActivation);
         // The sample age keeps 500.7 exactly, while the activation event's time is the whole
         // number 500. Its source and sink are the sampled deme, and its new size is 1.
         EXPECT_EQ(s.events[0].time, 500);
         EXPECT_EQ(s.events[0].source, 0);
         EXPECT_EQ(s.events[0].sink, 0);
         EXPECT_EQ(s.events[0].newSize, 1.0);
       }},
      {"sample line with age, inbreeding coefficient and a comment",
       [](ParSections& p) { p.samples = "10\t 500  0.2 // ancient, inbred"; },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.sampleSizes[0], 10);
         EXPECT_DOUBLE_EQ(s.inbreedingCoefs[0], 0.2);
         EXPECT_EQ(s.numEvents, 1);
       }},
      {"age 0 with an inbreeding coefficient adds no event",
       [](ParSections& p) { p.samples = "10 0 0.5"; },
       [](const TSimSettings& s) {
         EXPECT_DOUBLE_EQ(s.inbreedingCoefs[0], 0.5);
         EXPECT_EQ(s.numEvents, 0);
       }},
      {"sample sizes are real numbers truncated and summed",
       [](ParSections& p) {
         p.demes = "2";
         p.sizes = "1000.9\n200";
         p.samples = "10.8\n4";
         p.growth = "0\n-0.001";
       },
       [](const TSimSettings& s) {
         // 1000.9 and 10.8 are truncated rather than rounded, giving 1000 and 10, and the total
         // sample is 10 + 4 = 14.
         EXPECT_EQ(s.demeSizes[0], 1000);
         EXPECT_EQ(s.sampleSizes[0], 10);
         EXPECT_EQ(s.totalSampleSize, 14);
         EXPECT_DOUBLE_EQ(s.growthRates[1], -0.001);
       }},
      {"no matrix gives one zero matrix",
       [](ParSections& p) {
         p.demes = "2";
         p.sizes = "100\n100";
         p.samples = "3\n3";
         p.growth = "0\n0";
       },
       [](const TSimSettings& s) {
         // numMigMatrices counts the matrices the file gave (0 here), while one all-zero matrix of
         // demes by demes is still stored.
         EXPECT_EQ(s.numMigMatrices, 0);
         ASSERT_EQ(s.migrationMatrices.count, 1);
         ASSERT_EQ(s.migrationMatrices[0].size, 2);
         for (int i = 0; i < 2; ++i)
           for (int j = 0; j < 2; ++j) EXPECT_EQ(s.migrationMatrices[0].rows[i][j], 0.0);
       }},
      {"two matrices of three demes, rates times the time unit",
       [](ParSections& p) {
         p.demes = "3";
         p.sizes = "100\n100\n100";
         p.samples = "3\n3\n3";
         p.growth = "0\n0\n0";
         // Matrix 1 has a blank line between its rows and a rate written 2E-5; both read as usual.
         p.matrices = "2\n//m0\n0 1e-4 0\n0 0 0\n0 0 0 // rest ignored\n//m1\n0 0 0\n0 0 2E-5\n\n0 0 0";
       },
       [ct](const TSimSettings& s) {
         EXPECT_EQ(s.numMigMatrices, 2);
         ASSERT_EQ(s.migrationMatrices.count, 2);
         EXPECT_DOUBLE_EQ(s.migrationMatrices[0].rows[0][1], 1e-4 * ct);
         EXPECT_DOUBLE_EQ(s.migrationMatrices[1].rows[1][2], 2e-5 * ct);
         EXPECT_EQ(s.migrationMatrices[1].rows[0][1], 0.0);
       }},
      {"one chromosome with its own-structure flag",
       [](ParSections& p) { p.loci = "1 1"; },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.numLoci, 1);
         EXPECT_EQ(s.ownStructurePerLocus, 1);
         EXPECT_EQ(s.numChromStructures, 1);
       }},
      {"five chromosomes, each with its own structure",
       [](ParSections& p) {
         p.loci = "5 1";
         p.structures.clear();
         for (int k = 1; k <= 5; ++k) {
           // Structure k gets one SNP block of k markers, so totNumMarkers tells the five
           // structures apart.
           p.structures += "//blocks\n1\n//lines\nSNP " + std::to_string(k) + " 0 1e-8\n";
         }
       },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.numChromStructures, 5);
         for (int k = 0; k < 5; ++k) EXPECT_EQ(s.totNumMarkers[k], k + 1);
         EXPECT_EQ(s.blocks[4][0].dataType, SNP);
       }},
      {"five chromosomes without the flag share one structure",
       [](ParSections& p) { p.loci = "5"; },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.numLoci, 5);
         EXPECT_EQ(s.ownStructurePerLocus, 0);
         EXPECT_EQ(s.numChromStructures, 1);
       }},
      {"a comment after the chromosome count is no flag",
       [](ParSections& p) { p.loci = "4 // four chromosomes"; },
       [](const TSimSettings& s) { EXPECT_EQ(s.ownStructurePerLocus, 0); }},
      {"lower-case keyword and the default transition rate",
       [](ParSections& p) { p.structures = "//b\n1\n//l\n  dna 100 0 1e-8"; },
       [](const TSimSettings& s) {
         const TBlock& b = s.blocks[0][0];
         EXPECT_EQ(b.dataType, DNA);
         // A DNA line without a fourth value takes transition rate 0.33, not the 0.333 of a
         // default TBlock.
         EXPECT_DOUBLE_EQ(b.transitionRate, 0.33);
         EXPECT_DOUBLE_EQ(b.mutRate, 1e-8);
       }},
      {"an SNP block keeps 0.333 and reads its minimum frequency",
       [](ParSections& p) { p.structures = "//b\n1\n//l\nSnp 100 0 1e-8 0.05"; },
       [](const TSimSettings& s) {
         const TBlock& b = s.blocks[0][0];
         EXPECT_EQ(b.dataType, SNP);
         // On an SNP line the fourth value is the minimum frequency, so the transition rate stays
         // at 0.333.
         EXPECT_DOUBLE_EQ(b.transitionRate, 0.333);
         EXPECT_DOUBLE_EQ(b.minFreq, 0.05);
       }},
      {"microsatellite range 1 is stored as 0",
       [](ParSections& p) { p.structures = "//b\n2\n//l\nMICROSAT 10 0 5e-4 0.2 1\nMICROSAT 10 0 5e-4 0 20"; },
       [](const TSimSettings& s) {
         // A range constraint of 1 is stored as 0, like none at all, while 20 is stored as given.
         EXPECT_EQ(s.blocks[0][0].rangeConstraint, 0);
         EXPECT_DOUBLE_EQ(s.blocks[0][0].geomParam, 0.2);
         EXPECT_EQ(s.blocks[0][1].rangeConstraint, 20);
         EXPECT_EQ(s.blocks[0][1].geomParam, 0.0);
       }},
      {"two DNA blocks: positions and total recombination rate",
       [](ParSections& p) { p.structures = "//b\n2\n//l\nDNA 10 1e-8 2e-8\nDNA 10 2e-8 2e-8"; },
       [](const TSimSettings& s) {
         const TBlock& first = s.blocks[0][0];
         const TBlock& second = s.blocks[0][1];
         EXPECT_EQ(first.firstPos, 0);
         EXPECT_EQ(first.lastPos, 9);
         EXPECT_EQ(second.firstPos, 10);
         EXPECT_EQ(second.lastPos, 19);
         // prevRecRate of the second block is the first block's rate. The total is 9 steps of
         // 1e-8, one junction at 1e-8 and 9 steps of 2e-8, which is 28e-8.
         EXPECT_DOUBLE_EQ(second.prevRecRate, 1e-8);
         EXPECT_DOUBLE_EQ(s.totRecRate[0], 9 * 1e-8 + 1e-8 + 9 * 2e-8);
         EXPECT_EQ(s.totNumMarkers[0], 20);
         // totMutRate sums markers times mutation rate over both blocks: 20 x 2e-8.
         EXPECT_DOUBLE_EQ(s.totMutRate[0], 20 * 2e-8);
         EXPECT_FALSE(s.hasMixedDataTypes[0]);
       }},
      {"blocks of two types, optional fields left out, comments after the values",
       [](ParSections& p) {
         p.structures = "//b\n3\n//l\nDNA 10 1e-8 3e-8 // transition rate left out\nSNP 5 0.5 0\n"
                        "MICROSAT 4 0 5e-4 // geometric parameter and range left out";
       },
       [](const TSimSettings& s) {
         EXPECT_DOUBLE_EQ(s.blocks[0][0].transitionRate, 0.33);
         EXPECT_DOUBLE_EQ(s.blocks[0][1].recRate, 0.5);
         EXPECT_DOUBLE_EQ(s.blocks[0][1].mutRate, 0.0);
         EXPECT_EQ(s.blocks[0][2].geomParam, 0.0);
         EXPECT_EQ(s.blocks[0][2].rangeConstraint, 0);
         EXPECT_TRUE(s.hasMixedDataTypes[0]);
         // curDataType is the type of the last block line read, MICROSAT here.
         EXPECT_EQ(s.curDataType, MICROSAT);
       }},
      {"a data-type word in a comment leaves the block's type",
       [](ParSections& p) { p.structures = "//b\n1\n//l\nSNP 10 0 1e-5 // not DNA"; },
       [](const TSimSettings& s) { EXPECT_EQ(s.blocks[0][0].dataType, SNP); }},
      {"the keywords of the last two event fields",
       [](ParSections& p) {
         p.demes = "2";
         p.sizes = "100\n100";
         p.samples = "3\n3";
         p.growth = "0\n0";
         p.matrices = "2\n//m0\n0 1e-4\n1e-4 0\n//m1\n0 0\n0 0";
         // KEEP is matched in any case, and "1nomig" reads as matrix 1 with nomig. "nomig" alone
         // leaves matrix 0 with nomig set, and "keepnomig" keeps the matrix and sets nomig.
         p.events = "3\n100 1 0 0.5 1 KEEP 1nomig\n200 1 0 0.5 1 0.01 nomig\n300 1 0 1 1 keep keepnomig";
       },
       [](const TSimSettings& s) {
         ASSERT_EQ(s.numEvents, 3);
         EXPECT_TRUE(s.events[0].keepGrowth);
         EXPECT_EQ(s.events[0].newMigMatrix, 1);
         EXPECT_TRUE(s.events[0].nomig);
         EXPECT_DOUBLE_EQ(s.events[1].newGrowthRate, 0.01);
         EXPECT_EQ(s.events[1].newMigMatrix, 0);
         EXPECT_TRUE(s.events[1].nomig);
         EXPECT_TRUE(s.events[2].keepMatrix);
         EXPECT_TRUE(s.events[2].nomig);
       }},
      {"values at the ends of their ranges; counts written as whole reals",
       [](ParSections& p) {
         // "1.0" and "4e0" are accepted as counts because they are whole. Transition rates 1 and
         // 0, minimum frequency 0.5 and geometric parameter 0.999 lie at or just inside the ends
         // of their ranges.
         p.demes = "1.0";
         p.structures = "//b\n4e0\n//l\nDNA 10 0.5 1e-8 1\nSNP 10 0 1e-8 0.5\nMICROSAT 10 0 1e-4 0.999\n"
                        "DNA 10 0 1e-8 0";
       },
       [](const TSimSettings& s) {
         EXPECT_EQ(s.numDemes, 1);
         ASSERT_EQ(s.numBlocks[0], 4);
         EXPECT_DOUBLE_EQ(s.blocks[0][0].transitionRate, 1.0);
         EXPECT_DOUBLE_EQ(s.blocks[0][1].minFreq, 0.5);
         EXPECT_DOUBLE_EQ(s.blocks[0][2].geomParam, 0.999);
         EXPECT_DOUBLE_EQ(s.blocks[0][3].transitionRate, 0.0);
       }},
      {"FREQ with OUTEXP",
       [](ParSections& p) { p.structures = "//b\n1\n//l\nfreq 1 0 2e-8 outexp"; },
       [](const TSimSettings& s) {
         // The keywords "freq" and "outexp" are matched in any case, and OUTEXP sets
         // outputExpectedSFS.
         EXPECT_EQ(s.curDataType, FREQ);
         EXPECT_TRUE(s.outputExpectedSFS);
       }},
      {"events sorted by time, an activation first at equal times",
       [](ParSections& p) {
         p.demes = "2";
         p.sizes = "100\n100";
         p.samples = "3\n3 500";
         p.growth = "0\n0";
         // Deme 1's sample age of 500 adds an activation event. The events are sorted by time, so
         // the one at 100 comes first, and at 500 the activation goes before the file's own event.
         p.events = "2\n500 1 0 1 1 0 0\n100 1 0 0.5 2 keep keep";
       },
       [](const TSimSettings& s) {
         ASSERT_EQ(s.numEvents, 3);
         EXPECT_EQ(s.events[0].time, 100);
         EXPECT_TRUE(s.events[0].keepGrowth);
         EXPECT_TRUE(s.events[1].sampleActivation);
         EXPECT_EQ(s.events[1].source, 1);
         EXPECT_EQ(s.events[2].time, 500);
         EXPECT_FALSE(s.events[2].sampleActivation);
       }},
      {"empty lines before a number are skipped",
       [](ParSections& p) {
         // Blank lines before a value are skipped, and a value may start with spaces.
         p.sizes = "\n\n1000";
         p.growth = "\n 0";
       },
       [](const TSimSettings& s) { EXPECT_EQ(s.demeSizes[0], 1000); }},
  };
  // Each case starts from the default sections and a fresh TSimSettings.
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParSections p;
    c.edit(p);
    TSimSettings s;
    testing::internal::CaptureStderr();
    int ok = readText(s, p.text());
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, 1) << errors;
    // An accepted file must also be silent: a warning fails the case even when the result is 1.
    EXPECT_EQ(errors, "");
    c.check(s);
  }
}

namespace {

// What a read of text leaves: its result, its echo of the model and its messages.
struct ReadOutcome {
  int result = 0;
  std::string echo;
  std::string errors;
};

// Captures stdout and stderr around one read into fresh settings, so two texts can be compared on
// their result, echo and messages.
ReadOutcome readWithEcho(const std::string& text) {
  TSimSettings s;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReadOutcome r;
  r.result = readText(s, text);
  r.echo = testing::internal::GetCapturedStdout();
  r.errors = testing::internal::GetCapturedStderr();
  return r;
}

}  // namespace

// Stored files carry words after their values ("1 historical event", "2 samples to simulate :"):
// they are a comment, as text after "//" is, so each file reads as the same file without them.
TEST(ParameterFile, WordsAfterTheValuesAreAComment) {
  // The two-deme base shared by several cases; each stored text is compared with its plain twin.
  auto twoDemes = [](ParSections& p) {
    p.demes = "2";
    p.sizes = "10000\n5000";
    p.samples = "10\n8";
    p.growth = "0\n0";
  };
  const struct {
    const char* name;
    std::function<void(ParSections&)> stored;
    std::function<void(ParSections&)> plain;
  } cases[] = {
      {"words after every count, size, rate and block line",
       [](ParSections& p) {
         // Every count and value line carries trailing words, and the plain twin is the unedited
         // default.
         p.demes = "1 deme";
         p.sizes = "1000 gene copies";
         p.samples = "10 sampled gene copies";
         p.growth = "0 per generation";
         p.matrices = "0 migration matrices";
         p.events = "0 historical event";
         p.loci = "1 0 independent chromosome, shared structure";
         p.structures = "//blocks\n1 linkage block\n//block lines\nDNA 1000 0 2e-8 0.33 the only locus";
       },
       [](ParSections&) {}},
      {"the classic headings and count words, a chromosome line without its flag",
       [twoDemes](ParSections& p) {
         twoDemes(p);
         // The deme line carries the old heading words after its count. The chromosome line has no
         // flag and so must equal a plain "1".
         p.demes = "2 samples to simulate :";
         p.events = "1 historical event\n2000 1 0 1 2 0 0 split";
         p.loci = "1 independent chromosome";
       },
       [twoDemes](ParSections& p) {
         twoDemes(p);
         p.events = "1\n2000 1 0 1 2 0 0";
         p.loci = "1";
       }},
      {"two historical events with keep words and comments",
       [twoDemes](ParSections& p) {
         twoDemes(p);
         // After "keep keep" the seventh value is complete, so "bottleneck" is read as a comment.
         p.events = "2 historical events\n1000 1 1 0 0.5 keep keep bottleneck\n2000 1 0 1 2 0 0 // split";
       },
       [twoDemes](ParSections& p) {
         twoDemes(p);
         p.events = "2\n1000 1 1 0 0.5 keep keep\n2000 1 0 1 2 0 0";
       }},
      {"matrix rows with words after their rates",
       [twoDemes](ParSections& p) {
         twoDemes(p);
         // "from deme 0" follows both rates of the row, as many as there are demes, so it is a
         // comment. A row with fewer rates reads such a word as a rate and is refused.
         p.matrices = "1 migration matrix\n//matrix 0\n0 5e-4 from deme 0\n5e-4 0 // from deme 1";
       },
       [twoDemes](ParSections& p) {
         twoDemes(p);
         p.matrices = "1\n//matrix 0\n0 5e-4\n5e-4 0";
       }},
      {"sample lines with words after one, two or three values",
       [twoDemes](ParSections& p) {
         twoDemes(p);
         // The words come after one value on the first line and after all three on the second.
         p.samples = "10 old\n8 500 0.2 ancient, inbred";
       },
       [twoDemes](ParSections& p) {
         twoDemes(p);
         p.samples = "10\n8 500 0.2";
       }},
      {"block lines of every type with words after their values, optional fields left out",
       [](ParSections& p) {
         // Each line's words begin after its last value, with optional fields left out. "alleles 1
         // to 4" starts with a word, so the numbers in it are comment too.
         p.structures = "//b\n5 blocks\n//l\nMICROSAT 10 0 5e-4 single steps\nSNP 5 0 1e-8 0.05 ascertained\n"
                        "RFLP 8 0 0 sites\nSTANDARD 4 0 1e-6 alleles 1 to 4\nDNA 100 0 1e-8 locus 2";
       },
       [](ParSections& p) {
         p.structures = "//b\n5\n//l\nMICROSAT 10 0 5e-4\nSNP 5 0 1e-8 0.05\nRFLP 8 0 0\nSTANDARD 4 0 1e-6\n"
                        "DNA 100 0 1e-8";
       }},
      {"FREQ block line with OUTEXP and words after it",
       [](ParSections& p) { p.structures = "//b\n1\n//l\nFREQ 1 0 2e-8 OUTEXP expected spectra"; },
       [](ParSections& p) { p.structures = "//b\n1\n//l\nFREQ 1 0 2e-8 OUTEXP"; }},
      {"FREQ block line with another word than OUTEXP",
       [](ParSections& p) { p.structures = "//b\n1\n//l\nFREQ 1 0 2e-8 no expected spectra"; },
       [](ParSections& p) { p.structures = "//b\n1\n//l\nFREQ 1 0 2e-8"; }},
      {"a word after the chromosome count is no own-structure flag",
       [](ParSections& p) { p.loci = "1 yes"; },
       [](ParSections& p) { p.loci = "1"; }},
      {"tabs between the values and the words",
       [twoDemes](ParSections& p) {
         twoDemes(p);
         // Tabs separate values from words just as spaces do.
         p.events = "1\thistorical event\n2000\t1\t0\t1\t2\t0\t0\tsplit";
         p.loci = "1\t0\tchromosome";
       },
       [twoDemes](ParSections& p) {
         twoDemes(p);
         p.events = "1\n2000 1 0 1 2 0 0";
       }},
      {"text lines after the last block line",
       [](ParSections& p) { p.structures += "\n\nnotes: taken from run 3\nDNA data above\n"; },
       [](ParSections&) {}},
  };
  // stored and plain each start from the default sections.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParSections stored;
    ParSections plain;
    c.stored(stored);
    c.plain(plain);
    // The plain text must be accepted first. The stored one must then match it on result, messages
    // and echo, byte for byte.
    const ReadOutcome expected = readWithEcho(plain.text());
    ASSERT_EQ(expected.result, 1) << expected.errors;
    const ReadOutcome got = readWithEcho(stored.text());
    EXPECT_EQ(got.result, 1) << got.errors;
    EXPECT_EQ(got.errors, expected.errors);
    EXPECT_EQ(got.echo, expected.echo);
  }
}

// RFLP markers get no mutations: a mutation rate on their block line is read, and the user is told
// that it lays nothing.
TEST(ParameterFile, RflpMutationRateIsWarnedAboutAndReadOn) {
  // Both RFLP lines are accepted; only a nonzero mutation rate adds the warning.
  const struct {
    const char* line;
    std::string errors;
  } cases[] = {
      {"RFLP 8 0 5e-4",
       "WARNING: Parameter file, line 18 (linkage blocks of chromosome structure 1): RFLP blocks get no mutations: "
       "the markers of this block carry allele 0 in every gene copy, whatever the mutation rate\n"},
      {"RFLP 8 0 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParSections p;
    p.structures = std::string("//b\n1\n//l\n") + c.line;
    TSimSettings s;
    testing::internal::CaptureStderr();
    const int ok = readText(s, p.text());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(errors, c.errors);
    // chromStructure(0) is the engine's view of the structure, and its block keeps the RFLP type
    // either way.
    EXPECT_EQ(s.chromStructure(0).blocks[0].dataType, RFLP);
  }
}

namespace {

// A refused text and the whole stderr it must produce.
struct RefusedCase {
  const char* name;
  std::string text;
  std::string message;  // the whole of the error stream
};

// Builds a file's text from the default sections as changed by edit.
std::string edited(const std::function<void(ParSections&)>& edit) {
  ParSections p;
  edit(p);
  return p.text();
}

// Each text is refused with exactly its message.
void expectRefusals(const std::vector<RefusedCase>& cases) {
  // Each case reads into fresh settings, so no refusal leaves state to the next.
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSimSettings s;
    testing::internal::CaptureStderr();
    int ok = readText(s, c.text);
    std::string errors = testing::internal::GetCapturedStderr();
    // The result must be 0 as well: a correct message with result 1 still fails.
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(errors, c.message);
  }
}

}  // namespace

// A file that does not fit the layout is refused with one line naming the section and the line.
TEST(ParameterFile, RefusesMalformedFilesNamingSectionAndLine) {
  const std::vector<RefusedCase> cases = {
      {"no deme", edited([](ParSections& p) { p.demes = "0"; }),
       "Parameter file, line 2 (number of demes): there must be at least one deme\n"},
      {"deme count that is no number", edited([](ParSections& p) { p.demes = "two"; }),
       "Parameter file, line 2 (number of demes): expected a whole number, found \"two\"\n"},
      {"negative deme size", edited([](ParSections& p) { p.sizes = "-5"; }),
       "Parameter file, line 4 (deme sizes): the size of deme 0 must be 0 or more, found -5\n"},
      {"negative sample size", edited([](ParSections& p) { p.samples = "-3"; }),
       "Parameter file, line 6 (sample sizes): the sample size of deme 0 must be 0 or more, found -3\n"},
      {"a single gene copy", edited([](ParSections& p) { p.samples = "1"; }),
       "Parameter file, line 6 (sample sizes): a genealogy needs at least 2 sampled gene copies, found 1\n"},
      {"negative age", edited([](ParSections& p) { p.samples = "10 -5"; }),
       "Parameter file, line 6 (sample sizes): the sample age of deme 0 cannot be negative, found -5\n"},
      {"inbreeding coefficient above 1", edited([](ParSections& p) { p.samples = "10 0 1.5"; }),
       "Parameter file, line 6 (sample sizes): the inbreeding coefficient of deme 0 must lie in [0, 1], found 1.5\n"},
      {"negative inbreeding coefficient", edited([](ParSections& p) { p.samples = "10 0 -0.1"; }),
       "Parameter file, line 6 (sample sizes): the inbreeding coefficient of deme 0 must lie in [0, 1], found -0.1\n"},
      {"empty sample line", edited([](ParSections& p) { p.samples = "   "; }),
       "Parameter file, line 6 (sample sizes): the sample line of deme 0 is empty\n"},
      {"non-finite growth rate", edited([](ParSections& p) { p.growth = "1e999"; }),
       "Parameter file, line 8 (growth rates): the value is not a finite number: \"1e999\"\n"},
      {"growth rate beyond the doubles per time unit", edited([](ParSections& p) { p.growth = "1e303"; }),
       "Parameter file, line 8 (growth rates): the growth rate of deme 0 is too large, found 1e+303\n"},
      {"migration rate beyond the doubles per time unit", edited([](ParSections& p) { p.matrices = "1\n//m\n1e305"; }),
       "Parameter file, line 12 (migration matrix 0): the rate \"1e305\" is too large\n"},
      {"negative matrix count", edited([](ParSections& p) { p.matrices = "-1"; }),
       "Parameter file, line 10 (number of migration matrices): the number cannot be negative\n"},
      {"matrix row with fewer rates than demes",
       edited([](ParSections& p) {
         p.demes = "2";
         p.sizes = "100\n100";
         p.samples = "3\n3";
         p.growth = "0\n0";
         // Row 1 holds one rate where two demes need two.
         p.matrices = "1\n//m\n0 0.1\n0";
       }),
       "Parameter file, line 16 (migration matrix 0): row 1 must hold 2 rates, one per deme, found \"0\"\n"},
      {"non-finite migration rate", edited([](ParSections& p) { p.matrices = "1\n//m\nnan"; }),
       "Parameter file, line 12 (migration matrix 0): the rate \"nan\" is not a finite number\n"},
      {"negative event count", edited([](ParSections& p) { p.events = "-2"; }),
       "Parameter file, line 12 (number of historical events): the number cannot be negative\n"},
      {"event line missing before the next heading", edited([](ParSections& p) { p.events = "1"; }),
       "Parameter file, line 13 (historical event 1): an event line starts with its time, found \"//loci\"\n"},
      // An event the model cannot apply: one line, naming the line and why.
      {"event sink outside the demes", edited([](ParSections& p) { p.events = "1\n100 0 3 1 1 0 0"; }),
       "Parameter file, line 13 (historical event 1): sink deme 3 is not among demes 0..0\n"},
      {"event source outside the demes", edited([](ParSections& p) { p.events = "1\n100 -1 0 1 1 0 0"; }),
       "Parameter file, line 13 (historical event 1): source deme -1 is not among demes 0..0\n"},
      {"event matrix not among the matrices", edited([](ParSections& p) { p.events = "1\n100 0 0 1 1 0 1"; }),
       "Parameter file, line 13 (historical event 1): migration matrix 1 is not among matrices 0..0\n"},
      {"event of a negative relative size", edited([](ParSections& p) { p.events = "1\n100 0 0 1 -0.5 0 0"; }),
       "Parameter file, line 13 (historical event 1): the new relative size -0.5 is negative\n"},
      // The proportion of migrants is a fraction: 3 (for 0.3) would merge the whole deme.
      {"event migrants of 3", edited([](ParSections& p) { p.events = "1\n100 0 0 3 1 0 0"; }),
       "Parameter file, line 13 (historical event 1): the proportion of migrants must lie in [0, 1], found 3\n"},
      {"event migrants of 1.0001", edited([](ParSections& p) { p.events = "1\n100 0 0 1.0001 1 0 0"; }),
       "Parameter file, line 13 (historical event 1): the proportion of migrants must lie in [0, 1], found 1.0001\n"},
      {"negative event migrants", edited([](ParSections& p) { p.events = "1\n100 0 0 -0.2 1 0 0"; }),
       "Parameter file, line 13 (historical event 1): the proportion of migrants must lie in [0, 1], found -0.2\n"},
      {"no chromosome", edited([](ParSections& p) { p.loci = "0"; }),
       "Parameter file, line 14 (number of independent chromosomes): there must be at least one\n"},
      {"no linkage block", edited([](ParSections& p) { p.structures = "//b\n0\n//l"; }),
       "Parameter file, line 16 (linkage blocks of chromosome structure 1): a chromosome needs at least one "
       "linkage block\n"},
      {"block line without a data type", edited([](ParSections& p) { p.structures = "//b\n1\n//l\nXYZ 10 0 0"; }),
       "Parameter file, line 18 (linkage blocks of chromosome structure 1): a block line must name its data type "
       "(MICROSAT, DNA, SNP, RFLP, STANDARD or FREQ), found \"XYZ 10 0 0\"\n"},
      {"block line without markers", edited([](ParSections& p) { p.structures = "//b\n1\n//l\nDNA"; }),
       "Parameter file, line 18 (linkage blocks of chromosome structure 1): the DNA block line has no number of "
       "markers: it holds the number of markers, the recombination rate and the mutation rate, then optionally the "
       "transition rate\n"},
      {"block of no marker", edited([](ParSections& p) { p.structures = "//b\n1\n//l\nDNA 0 0 1e-8"; }),
       "Parameter file, line 18 (linkage blocks of chromosome structure 1): the number of markers must be at "
       "least 1, found 0\n"},
      {"non-finite block rate", edited([](ParSections& p) { p.structures = "//b\n1\n//l\nDNA 10 1e999 1e-8"; }),
       "Parameter file, line 18 (linkage blocks of chromosome structure 1): the recombination rate \"1e999\" is not a "
       "finite number\n"},
      {"negative mutation rate", edited([](ParSections& p) { p.structures = "//b\n1\n//l\nDNA 10 0 -1e-8"; }),
       "Parameter file, line 18 (linkage blocks of chromosome structure 1): the mutation rate must be 0 or more, "
       "found -1e-08\n"},
      {"fewer block lines than announced", edited([](ParSections& p) { p.structures = "//b\n2\n//l\nDNA 10 0 1e-8"; }),
       "Parameter file, end of file (linkage blocks of chromosome structure 1): the file ends before this block "
       "line\n"},
      // Sizes derived from the sample (2n - 1 tree nodes, rates of up to 2n lineages) must fit an int.
      {"sample of one deme beyond what a genealogy holds", edited([](ParSections& p) { p.samples = "2147483647"; }),
       "Parameter file, line 6 (sample sizes): the sample size of deme 0 is too large: a genealogy holds at most "
       "1073741823 gene copies, found 2147483647\n"},
      {"total sample beyond what a genealogy holds",
       edited([](ParSections& p) {
         // Each deme alone is below 1073741823, but the sum 1.1e9 is not. It is reported on deme
         // 1's sample line, where the running total first passes the limit.
         p.demes = "2";
         p.sizes = "100\n100";
         p.samples = "1000000000\n100000000";
         p.growth = "0\n0";
       }),
       "Parameter file, line 8 (sample sizes): the total sample size is too large: a genealogy holds at most "
       "1073741823 gene copies, the demes up to deme 1 hold 1100000000\n"},
      {"chromosome of more markers than an int counts",
       edited([](ParSections& p) { p.structures = "//b\n2\n//l\nDNA 2000000000 0 1e-8\nDNA 200000000 0 1e-8"; }),
       "Parameter file, line 19 (linkage blocks of chromosome structure 1): the chromosome holds more than "
       "2147483647 markers\n"},
      {"odd sample of inbred individuals", edited([](ParSections& p) { p.samples = "3 0 0.5"; }),
       "Parameter file, line 6 (sample sizes): the sample of deme 0 has an odd number of gene copies (3): an "
       "inbreeding coefficient needs whole individuals of two gene copies each\n"},
      {"long line quoted short", edited([](ParSections& p) { p.demes = std::string(1000002, '7') + "x"; }),
       "Parameter file, line 2 (number of demes): expected a whole number, found \"" + std::string(80, '7') +
           "...\"\n"},
      {"long token quoted short", edited([](ParSections& p) { p.samples = "10 5" + std::string(5000, 'q'); }),
       "Parameter file, line 6 (sample sizes): \"5" + std::string(79, 'q') + "...\" is not a finite number (deme 0)\n"},
      {"file cut after the sample heading", "//title\n1\n//sizes\n1000\n//samples\n",
       "Parameter file, end of file (sample sizes): the file ends before the sample line of deme 0\n"},
  };
  expectRefusals(cases);
}

// Each section once: a line with fewer or more values than its section defines, a word where a
// number belongs, and a value outside its meaning, are refused naming the line and what is wrong
// (none of them is taken as 0, as a default, or cut off).
TEST(ParameterFile, RefusesLinesWithOtherValuesThanTheirSectionDefines) {
  // The hint ends each message about a line holding more values than its section defines. Messages
  // about too few values or a bad word carry none.
  const std::string hint = " (a comment after the values begins with a word or \"//\", not a number)";
  const std::string blocks = "Parameter file, line 18 (linkage blocks of chromosome structure 1): ";
  const std::string event = "Parameter file, line 13 (historical event 1): ";
  auto twoDemes = [](ParSections& p) {
    p.demes = "2";
    p.sizes = "100\n100";
    p.samples = "3\n3";
    p.growth = "0\n0";
  };
  auto block = [](const std::string& line) { return edited([line](ParSections& p) { p.structures = "//b\n1\n//l\n" + line; }); };
  auto eventLine = [](const std::string& line) { return edited([line](ParSections& p) { p.events = "1\n" + line; }); };
  const std::vector<RefusedCase> cases = {
      // More values than the section defines.
      {"two numbers for the deme count", edited([](ParSections& p) { p.demes = "1 2"; }),
       "Parameter file, line 2 (number of demes): expected one whole number on this line, found \"1 2\"" + hint +
           "\n"},
      {"two deme sizes on one line", edited([](ParSections& p) { p.sizes = "1000 2000"; }),
       "Parameter file, line 4 (deme sizes): expected one number on this line, found \"1000 2000\"" + hint + "\n"},
      {"four values on a sample line", edited([](ParSections& p) { p.samples = "10 0 0 5"; }),
       "Parameter file, line 6 (sample sizes): the sample line of deme 0 holds 4 values: the sample size, then "
       "optionally the sample age and the inbreeding coefficient" + hint + "\n"},
      {"two numbers for the matrix count", edited([](ParSections& p) { p.matrices = "0 1"; }),
       "Parameter file, line 10 (number of migration matrices): expected one whole number on this line, found "
       "\"0 1\"" + hint + "\n"},
      {"matrix row with more rates than demes",
       edited([twoDemes](ParSections& p) {
         // Row 0 gives three rates for two demes, and the message quotes the whole row.
         twoDemes(p);
         p.matrices = "1\n//m\n0 0.1 0.2\n0.1 0";
       }),
       "Parameter file, line 15 (migration matrix 0): row 0 must hold 2 rates, one per deme, found \"0 0.1 0.2\"" +
           hint + "\n"},
      {"two numbers for the event count", edited([](ParSections& p) { p.events = "0 0"; }),
       "Parameter file, line 12 (number of historical events): expected one whole number on this line, found "
       "\"0 0\"" + hint + "\n"},
      {"event line of eight values", eventLine("100 0 0 1 1 0 0 5"),
       event + "an event line holds 7 values (time, source deme, sink deme, proportion of migrants, new relative "
               "size, new growth rate, new migration matrix), found 8: \"100 0 0 1 1 0 0 5\"" + hint + "\n"},
      {"chromosome line of three values", edited([](ParSections& p) { p.loci = "1 0 5"; }),
       "Parameter file, line 14 (number of independent chromosomes): expected at most two whole numbers on this "
       "line, found \"1 0 5\"" + hint + "\n"},
      {"two numbers for the block count", edited([](ParSections& p) { p.structures = "//b\n1 1\n//l\nDNA 10 0 0"; }),
       "Parameter file, line 16 (linkage blocks of chromosome structure 1): expected one whole number on this line, "
       "found \"1 1\"" + hint + "\n"},
      {"DNA block line with a fifth value", block("DNA 100 0 1e-8 0.33 7"),
       blocks + "the DNA block line holds more values than the number of markers, the recombination rate and the "
                "mutation rate, then optionally the transition rate, found \"7\"" + hint + "\n"},
      {"RFLP block line with a fourth value", block("RFLP 100 0 1e-8 0.33"),
       blocks + "the RFLP block line holds more values than the number of markers, the recombination rate and the "
                "mutation rate, found \"0.33\"" + hint + "\n"},
      {"MICROSAT block line with a sixth value", block("MICROSAT 10 0 5e-4 0.2 20 3"),
       blocks + "the MICROSAT block line holds more values than the number of markers, the recombination rate and "
                "the mutation rate, then optionally the geometric parameter and the range constraint, found \"3\"" +
           hint + "\n"},
      // Fewer values than the section needs.
      {"event line of six values", eventLine("100 0 0 1 1 0"),
       event + "an event line holds 7 values (time, source deme, sink deme, proportion of migrants, new relative "
               "size, new growth rate, new migration matrix), found 6: \"100 0 0 1 1 0\"\n"},
      // The values a line holds are counted before its comment, where keep and nomig are values.
      {"event line of six values and a comment", eventLine("4000 1 0 1 1 0 deme 1 merges"),
       event + "an event line holds 7 values (time, source deme, sink deme, proportion of migrants, new relative "
               "size, new growth rate, new migration matrix), found 6: \"4000 1 0 1 1 0\", then the comment "
               "\"deme 1 merges\"\n"},
      {"event line of six values ending with keep, and a comment", eventLine("4000 0 0 1 1 KEEP deme 0 grows"),
       event + "an event line holds 7 values (time, source deme, sink deme, proportion of migrants, new relative "
               "size, new growth rate, new migration matrix), found 6: \"4000 0 0 1 1 KEEP\", then the comment "
               "\"deme 0 grows\"\n"},
      {"DNA block line without its mutation rate", block("DNA 10000 0"),
       blocks + "the DNA block line has no mutation rate: it holds the number of markers, the recombination rate and "
                "the mutation rate, then optionally the transition rate\n"},
      {"SNP block line without its rates", block("SNP 5"),
       blocks + "the SNP block line has no recombination rate: it holds the number of markers, the recombination "
                "rate and the mutation rate, then optionally the minimum frequency\n"},
      // A word where a number belongs.
      {"word as a proportion of migrants", eventLine("500 0 0 abc 1 keep keep"),
       event + "the proportion of migrants \"abc\" is not a number\n"},
      {"word as a new growth rate", eventLine("500 0 0 1 1 GROWTHX 0"),
       event + "the new growth rate \"GROWTHX\" is neither a number nor keep\n"},
      {"word as a new matrix", eventLine("500 0 0 1 1 0 nomigx"),
       event + "the new migration matrix \"nomigx\" is neither the index of a matrix nor keep or nomig\n"},
      {"word holding keep as a new growth rate", eventLine("500 0 0 1 1 KEEPGROWTH 0"),
       event + "the new growth rate \"KEEPGROWTH\" is neither a number nor keep\n"},
      {"keep after a matrix index", eventLine("500 0 0 1 1 0 1keep"),
       event + "the new migration matrix \"1keep\" is neither the index of a matrix nor keep or nomig\n"},
      {"number with letters after it as a sink", eventLine("500 0 0x 1 1 0 0"),
       event + "the sink deme \"0x\" is not a number\n"},
      {"number with letters after it as a sample age", edited([](ParSections& p) { p.samples = "10 50o"; }),
       "Parameter file, line 6 (sample sizes): \"50o\" is not a finite number (deme 0)\n"},
      {"word as a migration rate",
       edited([twoDemes](ParSections& p) {
         // "M01" stands where the second rate belongs. A row must first hold as many rates as
         // demes, so this word is refused rather than taken as a comment.
         twoDemes(p);
         p.matrices = "1\n//m\n0 M01\n0.1 0";
       }),
       "Parameter file, line 15 (migration matrix 0): the rate \"M01\" is not a number\n"},
      {"own-structure flag that is not whole", edited([](ParSections& p) { p.loci = "1 0.5"; }),
       "Parameter file, line 14 (number of independent chromosomes): the own-structure flag (0 or 1) must be a "
       "whole number, found \"0.5\"\n"},
      {"deme count that is not whole", edited([](ParSections& p) { p.demes = "2.5"; }),
       "Parameter file, line 2 (number of demes): expected a whole number, found \"2.5\"\n"},
      {"mutation rate with letters after it", block("DNA 100 0 2e-8x"),
       blocks + "the mutation rate \"2e-8x\" is not a number\n"},
      {"FREQ block line with a number after OUTEXP", block("FREQ 1 0 2e-8 OUTEXP 5"),
       blocks + "the FREQ block line holds more values than the number of markers, the recombination rate and the "
                "mutation rate, then optionally the word OUTEXP, found \"5\"" + hint + "\n"},
      {"matrix row short of one rate before its comment",
       edited([twoDemes](ParSections& p) {
         twoDemes(p);
         // Only one rate comes before the words, so the second rate's place holds "from", and it
         // is refused as a rate.
         p.matrices = "1\n//m\n0 from deme 0\n0.1 0";
       }),
       "Parameter file, line 15 (migration matrix 0): the rate \"from\" is not a number\n"},
      {"event line with a word for its migration matrix", eventLine("100 0 0 1 1 0 split"),
       event + "the new migration matrix \"split\" is neither the index of a matrix nor keep or nomig\n"},
      {"block line with a word for its mutation rate", block("DNA 10000 0 locus A"),
       blocks + "the mutation rate \"locus\" is not a number\n"},
      {"growth rate with letters after it", edited([](ParSections& p) { p.growth = "1e-5x per generation"; }),
       "Parameter file, line 8 (growth rates): expected a number, found \"1e-5x per generation\"\n"},
      {"count that begins with a word", edited([](ParSections& p) { p.events = "one historical event"; }),
       "Parameter file, line 12 (number of historical events): expected a whole number, found \"one historical "
       "event\"\n"},
      // A block count too small: the block left out is not dropped silently.
      {"block line after the last block", block("DNA 10 0 1e-8 // first\nDNA 20 0 1e-8"),
       "Parameter file, line 19 (linkage blocks of chromosome structure 1): more block lines than the block count "
       "(1), found \"DNA 20 0 1e-8\"\n"},
      {"numbers after the last block", block("DNA 10 0 1e-8\n\nnotes\n 20 0 1e-8"),
       "Parameter file, line 21 (linkage blocks of chromosome structure 1): more block lines than the block count "
       "(1), found \" 20 0 1e-8\"\n"},
      // Values outside their meaning.
      {"recombination rate above 0.5", block("DNA 100 0.6 1e-8"),
       blocks + "the recombination rate between adjacent markers must lie in [0, 0.5] (0.5: unlinked markers), "
                "found 0.6\n"},
      {"geometric parameter of 1", block("MICROSAT 10 0 5e-4 1"),
       blocks + "the geometric parameter must lie in [0, 1) (0: single steps), found 1\n"},
      {"negative geometric parameter", block("MICROSAT 10 0 5e-4 -0.2"),
       blocks + "the geometric parameter must lie in [0, 1) (0: single steps), found -0.2\n"},
      {"transition rate above 1", block("DNA 100 0 1e-8 1.5"),
       blocks + "the transition rate must lie in [0, 1], found 1.5\n"},
      {"minimum frequency above 0.5", block("SNP 100 0 1e-8 0.6"),
       blocks + "the minimum frequency must lie in [0, 0.5], found 0.6\n"},
  };
  expectRefusals(cases);
}

// Text made from a template is refused naming the template and its line.
TEST(ParameterFile, TemplateTextIsRefusedNamingTheTemplate) {
  // With tplFileName set, the message names the template instead of the parameter file; the line
  // is still the line of the text read.
  TSimSettings s;
  s.tplFileName = "split.tpl";
  testing::internal::CaptureStderr();
  EXPECT_EQ(readText(s, edited([](ParSections& p) { p.events = "1\n1000 0 0 1 RESIZE 0 0"; })), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Template file \"split.tpl\", line 13 (historical event 1): the new relative size \"RESIZE\" is not a "
            "number\n");
}

// The recombination events expected on a chromosome (its total recombination rate times the
// expected tree length, 2 N (1 + ... + 1/(n - 1)) generations with N the largest deme size) must
// fit in 32-bit counters and in memory: a rate of 0.5 over 1000 markers of a deme of 1e12 gene
// copies expects 499.5 x 5.66e12 = 2.8e15 events, more than any machine holds.
TEST(ParameterFile, RefusesRecombinationRatesWhoseEventsCannotBeHeld) {
  struct Case {
    const char* name;
    std::string structures;
    const char* range;  // the allowed range or total the message gives
  };
  // In the junction case each block has one marker, so the only recombination is the 0.5 at the
  // junction: 0.5 x 5.66e12 is about 2.8e12 expected events, still far above 2^31.
  const Case cases[] = {
      {"one block", "//b\n1\n//l\nDNA 1000 0.5 1e-8", "the recombination rate of this block must lie in [0, "},
      {"the junction of two blocks", "//b\n2\n//l\nDNA 1 0.5 1e-8\nDNA 1 0 1e-8",
       "the recombination rates of its blocks must add up to at most "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParSections p;
    p.sizes = "1e12";
    p.structures = c.structures;
    TSimSettings s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readText(s, p.text()), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("(linkage blocks of chromosome structure 1): the chromosome would hold about "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("the expected length of the genealogy of 10 gene copies in a deme of 1e+12"),
              std::string::npos)
        << errors;
    // range is matched only as the start of the allowed-range text, not its numbers.
    EXPECT_NE(errors.find(c.range), std::string::npos) << errors;
  }
  // The same model with a tenth of the markers' rate at 1e-8 is far below any limit.
  ParSections p;
  // 999 x 1e-8 x 5.66e12 is about 5.7e7 expected events, below 2^31.
  p.sizes = "1e12";
  p.structures = "//b\n1\n//l\nDNA 1000 1e-8 1e-8";
  TSimSettings s;
  testing::internal::CaptureStderr();
  // The smaller model reads with result 1 and no message at all.
  EXPECT_EQ(readText(s, p.text()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The expected length of the genealogy counts the time the sample's lineages wait for an older
// sample, and growth that makes a deme larger in the past, in the demes the lineages can reach.
// Refused models expect more events than any machine holds (over 2^31, the 32-bit count); the
// accepted ones fewer than 10^6.
TEST(ParameterFile, RecombinationBoundCountsSampleAgesAndGrowth) {
  struct Case {
    const char* name;
    std::function<void(ParSections&)> edit;
    bool refused;
  };
  // Deme 1's sample, of age `age`, joins deme 0 at that age.
  auto ancient = [](const char* age, const char* merge) {
    return [age, merge](ParSections& p) {
      p.demes = "2";
      p.sizes = "10000\n10000";
      p.samples = std::string("10\n2 ") + age;
      p.growth = "0\n0";
      p.events = std::string("1\n") + merge + " 1 0 1 1 0 0";
      p.structures = "//b\n1\n//l\nDNA 1000 0.01 1e-8";  // 9.99 per generation
    };
  };
  // A deme of 10000 larger in the past by 1e-3 a generation for 30000 generations (1e17 copies
  // then): most of its genealogies wait that long for their last coalescences.
  auto growing = [](const char* rate) {
    // The event at 30000 (proportion 0, growth 0) stops deme 0's growth. With rate 0.001 the past
    // deme reaches 10000 x e^30, about 1e17 copies.
    return [rate](ParSections& p) {
      p.growth = rate;
      p.sizes = "10000";
      p.events = "1\n30000 0 0 0 1 0 0";
      p.structures = "//b\n1\n//l\nDNA 1000 1e-8 1e-8";
    };
  };
  // Deme 1, without a sample, grows the same way; matrix 0 sends deme 0's lineages to it, or not.
  auto growingElsewhere = [](const char* rateToIt) {
    // Deme 1 gets the same growth-stopping event at 30000, and rate 0 leaves it unreachable.
    return [rateToIt](ParSections& p) {
      p.demes = "2";
      p.sizes = "10000\n10000";
      p.samples = "10\n0";
      p.growth = "0\n0.001";
      p.matrices = std::string("1\n//m\n0 ") + rateToIt + "\n0 0";
      p.events = "1\n30000 1 1 0 1 0 0";
      p.structures = "//b\n1\n//l\nDNA 1000 1e-8 1e-8";
    };
  };
  // Two demes of 1000 sampled 5 and 5, exchanging `rate` migrants a generation each way; deme 2,
  // without a sample, exchanges `rateToThird` with deme 0 and `thirdToOne` with deme 1; `events`
  // the event section.
  auto migrating = [](const char* rate, const char* events, const char* rateToThird = "0",
                      const char* thirdToOne = "0") {
    // The matrix is symmetric: rate links demes 0 and 1, rateToThird links 0 and 2, and thirdToOne
    // links 1 and 2.
    return [=](ParSections& p) {
      p.demes = "3";
      p.sizes = "1000\n1000\n1000";
      p.samples = "5\n5\n0";
      p.growth = "0\n0\n0";
      p.matrices = std::string("1\n//m\n0 ") + rate + " " + rateToThird + "\n" + rate + " 0 " + thirdToOne + "\n" +
                   rateToThird + " " + thirdToOne + " 0";
      p.events = events;
      p.structures = "//b\n1\n//l\nDNA 1000 0.01 1e-8";  // 9.99 per generation
    };
  };
  // At m = 1e-3 the wait is about 1 / (2 x 1e-3) = 500 generations, which is accepted. Merging at
  // 1000 ends the slow wait early. Through deme 2 the slowest link, 1e-9 between demes 2 and 1,
  // sets the wait.
  const Case cases[] = {
      {"a sample 1e9 generations old", ancient("1e9", "1000000000"), true},
      // Lineages of two demes joined only by migration wait about 1 / (2 m) generations for a
      // migrant: 5e8 generations at m = 1e-9, two lineages waiting (about 1e10 events).
      {"two demes exchanging 1e-9 migrants a generation", migrating("1e-9", "0"), true},
      {"two demes exchanging 1e-3 migrants a generation", migrating("1e-3", "0"), false},
      {"the same slow demes merged by an event", migrating("1e-9", "1\n1000 1 0 1 1 0 0"), false},
      {"slow migration through a deme without a sample", migrating("0", "0", "1e-3", "1e-9"), true},
      {"fast migration through a deme without a sample", migrating("0", "0", "1e-3", "1e-3"), false},
      // Demes that nothing joins are left to the simulation, which reports genealogies without
      // a common ancestor.
      {"two demes that nothing joins", migrating("0", "0"), false},
      {"the same sample 1000 generations old", ancient("1000", "1000"), false},
      {"growth larger in the past until 30000 generations", growing("0.001"), true},
      {"the same deme without growth", growing("0"), false},
      {"the same deme smaller in the past", growing("-0.001"), false},
      {"growth in a deme the lineages reach by migration", growingElsewhere("0.001"), true},
      {"growth in a deme no lineage reaches", growingElsewhere("0"), false},
  };
  // The reader's result on the default sections as `edit` changes them; its messages in errors.
  auto readEdited = [](const std::function<void(ParSections&)>& edit, std::string& errors) {
    ParSections p;
    edit(p);
    TSimSettings s;
    testing::internal::CaptureStderr();
    const int ok = readText(s, p.text());
    errors = testing::internal::GetCapturedStderr();
    return ok;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string errors;
    // Refused models must name the chromosome structure and the genealogy's expected length;
    // accepted ones leave stderr empty.
    EXPECT_EQ(readEdited(c.edit, errors), c.refused ? 0 : 1);
    if (c.refused) {
      EXPECT_NE(errors.find("(linkage blocks of chromosome structure 1): the chromosome would hold about "),
                std::string::npos)
          << errors;
      EXPECT_NE(errors.find(" generations, the expected length of the genealogy of "), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
  // The sample 1e9 generations old: its lineages wait 1e9 generations for it (9.99 x 1e9 events).
  std::string errors;
  // The message gives 9.99 times a length of 1.0000...e+09 generations, where the waiting
  // dominates the length of 12 copies in a deme of 10000.
  EXPECT_EQ(readEdited(ancient("1e9", "1000000000"), errors), 0);
  EXPECT_NE(errors.find("the chromosome would hold about 9.99"), std::string::npos) << errors;
  EXPECT_NE(errors.find("times 1.0000"), std::string::npos) << errors;
  EXPECT_NE(errors.find("e+09 generations, the expected length of the genealogy of 12 gene copies in a deme of 10000)"),
            std::string::npos)
      << errors;
  // The slow migration: 2 / 2e-9 generations of waiting on top of the genealogy in one deme.
  EXPECT_EQ(readEdited(migrating("1e-9", "0"), errors), 0);
  // The message spells out each term: the one-deme length, the 1e9 generations of waiting, and the
  // rate both ways between the slowest pair that they come from.
  EXPECT_NE(errors.find("the expected length of the genealogy of 10 gene copies in a deme of 1000 plus 1e+09 "
                        "generations that its lineages wait for migrants between sampled demes joined only by "
                        "migration, at 2e-09 a generation both ways together between the slowest pair), more than"),
            std::string::npos)
      << errors;
}

TEST(ParameterFile, FailedStreamChangesNothing) {
  TSimSettings s;
  // A first good read sets the state that the failed stream must leave unchanged.
  ASSERT_EQ(readText(s, ParSections().text()), 1);
  std::istringstream failed("");
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(s.readInputFile(TSimSwitches{}, failed, true, 0, false), 0);
  EXPECT_EQ(s.numDemes, 1);
  EXPECT_EQ(s.demeSizes.count, 1);
  EXPECT_EQ(s.numChromStructures, 1);
}

// A re-read with kept structures reuses their storage; when the file now asks for another
// number of structures they are made anew instead of being overrun.
TEST(ParameterFile, RereadKeepsStructuresOnlyWhenTheyFit) {
  // The second read keeps the structures, and with the same count of one it reuses the same
  // storage, replacing the block in it.
  TSimSettings s;
  ASSERT_EQ(readText(s, ParSections().text()), 1);
  const MY_TArrayAsVector<TBlock>* storage = s.blocks;
  ParSections p;
  p.structures = "//b\n1\n//l\nSNP 50 0 1e-8";
  ASSERT_EQ(readText(s, p.text(), false), 1);
  EXPECT_EQ(s.blocks, storage);
  EXPECT_EQ(s.blocks[0].count, 1);
  EXPECT_EQ(s.blocks[0][0].dataType, SNP);
  EXPECT_EQ(s.totNumMarkers[0], 50);

  // Three structures where one was held: they are made anew, so all three are read, the third with
  // 3 markers.
  p.loci = "3 1";
  p.structures = "//b\n1\n//l\nSNP 1 0 1e-8\n//b\n1\n//l\nSNP 2 0 1e-8\n//b\n1\n//l\nSNP 3 0 1e-8";
  ASSERT_EQ(readText(s, p.text(), false), 1);
  EXPECT_EQ(s.numChromStructures, 3);
  EXPECT_EQ(s.totNumMarkers[2], 3);
}

TEST(ParameterFile, ReadParFileFromStringReadsTheTextHeld) {
  TSimSettings s;
  ParSections p;
  p.sizes = "4242";
  s.parText = p.text();
  ASSERT_EQ(s.readParFileFromString(TSimSwitches{}, true, 0), 1);
  EXPECT_EQ(s.demeSizes[0], 4242);
  // parText goes through the same checks as any text: a deme count of 0 is refused with a message.
  s.parText = "//title\n0\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.readParFileFromString(TSimSwitches{}, false, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// The examples a newcomer starts from read without a word on the error stream.
TEST(ParameterFile, ExamplesRead) {
  // Each example must read with stderr empty; dataType is the type of its last block.
  struct Example {
    const char* file;
    int demes, events, structures, dataType;
  };
  const Example examples[] = {
      {"one_deme_dna.par", 1, 0, 1, DNA},
      {"two_demes_split_freq.par", 2, 1, 1, FREQ},
      {"three_demes_ancient_microsat.par", 3, 3, 1, MICROSAT},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.file);
    TSimSettings s;
    testing::internal::CaptureStderr();
    int ok = readText(s, readWholeFile(exampleFile(e.file)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(s.numDemes, e.demes);
    EXPECT_EQ(s.numEvents, e.events);
    EXPECT_EQ(s.numChromStructures, e.structures);
    EXPECT_EQ(s.curDataType, e.dataType);
  }
}

// Tests that read and write real files in the temporary directory dir_ given by InTempDir.
class ParameterFileOnDisk : public InTempDir {};

TEST_F(ParameterFileOnDisk, OutputNamesComeFromTheBaseNameWhateverTheDirectory) {
  struct NameCase {
    const char* input;
    int run;
    const char* base;
    const char* prefix;
  };
  // The base name is the file name without its directory and last extension, so "my.model" keeps
  // its inner dot. The prefix is base/base_(run + 1), so run 2 gives model_3.
  const NameCase cases[] = {
      {"model.par", 0, "model", "model/model_1"},
      {"in/sub/model.par", 2, "model", "model/model_3"},
      {"in/../in/my.model.par", 0, "my.model", "my.model/my.model_1"},
  };
  std::filesystem::create_directories("in/sub");
  // Each input is written as the default file; in/sub exists, so all three paths can be written.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.input);
    writeWholeFile(c.input, ParSections().text());
    TSimSettings s;
    ASSERT_EQ(s.readInputFile(TSimSwitches{}, my_string(c.input), true, c.run, true), 1);
    const std::string prefix = c.prefix;
    const std::string dir = std::string(c.base) + "/";
    EXPECT_EQ(std::string(s.parFileName.c_str()), c.input);
    EXPECT_EQ(std::string(s.baseName.c_str()), c.base);
    // workingDirectory is static, and each read sets it anew to the base name and a slash.
    EXPECT_EQ(TSimSettings::workingDirectory, dir);
    EXPECT_EQ(std::string(s.genFileName.c_str()), prefix + ".gen");
    EXPECT_EQ(std::string(s.batchListFileName.c_str()), prefix + ".vlb");
    EXPECT_EQ(std::string(s.genericName.c_str()), prefix);
    EXPECT_EQ(std::string(s.outputName.c_str()), prefix);
    EXPECT_EQ(std::string(s.batFileName.c_str()), prefix + ".bat");
    EXPECT_EQ(std::string(s.paupFileName.c_str()), prefix + ".paup");
    EXPECT_EQ(std::string(s.trueTreesFileName.c_str()), prefix + "_true_trees.trees");
    EXPECT_EQ(std::string(s.mutTreesFileName.c_str()), prefix + "_mut_trees.trees");
    // Without SNP ascertainment no ascertainment tree file is named.
    EXPECT_EQ(std::string(s.ascTreesFileName.c_str()), "");
    // The log file is the one output name without the run number.
    EXPECT_EQ(std::string(s.logFileName.c_str()), dir + c.base + ".log");
    EXPECT_EQ(std::string(s.simParamFileName.c_str()), prefix + ".simparam");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / c.base));
    // The record was written during the read, so it must close successfully and not be empty.
    EXPECT_EQ(s.closeSimParamRecord(), 1);
    EXPECT_NE(readWholeFile(dir_ / (prefix + ".simparam")), "");
  }
}

TEST_F(ParameterFileOnDisk, AscertainmentNamesItsTreeFile) {
  writeWholeFile("model.par", ParSections().text());
  TSimSwitches ascertained;
  ascertained.SNPascertainment = true;
  TSimSettings s;
  ASSERT_EQ(s.readInputFile(ascertained, my_string("model.par"), true, 0, false), 1);
  EXPECT_EQ(std::string(s.ascTreesFileName.c_str()), "model/model_1_asc_trees.trees");
}

TEST_F(ParameterFileOnDisk, MissingFileIsReportedAndItsDirectoryMadeAllTheSame) {
  TSimSettings s;
  testing::internal::CaptureStderr();
  // The read fails with one line, yet the base name's output directory exists afterwards.
  EXPECT_EQ(s.readInputFiles(TSimSwitches{}, false, false, my_string("absent.par"), my_string(""), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read file absent.par\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "absent"));
}

TEST_F(ParameterFileOnDisk, RefusedFileIsReportedWithItsName) {
  ParSections p;
  p.samples = "-1";
  writeWholeFile("bad.par", p.text());
  TSimSettings s;
  testing::internal::CaptureStderr();
  // The reader's own message comes first, then the line naming the file, and no record is left
  // behind.
  EXPECT_EQ(s.readInputFiles(TSimSwitches{}, false, false, my_string("bad.par"), my_string(""), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Parameter file, line 6 (sample sizes): the sample size of deme 0 must be 0 or more, found -1\n"
            "Unable to read file bad.par\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bad" / "bad_1.simparam"));
}

TEST_F(ParameterFileOnDisk, OutputDirectoryThatCannotBeMadeIsReported) {
  writeWholeFile("model.par", ParSections().text());
  // A plain file with the output directory's name makes the directory impossible to create, so the
  // read returns 0.
  writeWholeFile("model", "a file where the output directory should go");
  TSimSettings s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.readInputFile(TSimSwitches{}, my_string("model.par"), true, 0, true), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to create the output directory \"model/\"\n");
}

// The output directory's name has no length limit of its own.
TEST_F(ParameterFileOnDisk, LongBaseNameWorks) {
  // A 220-character base name; the record's path repeats it in both the directory and the file
  // name.
  const std::string base(220, 'b');
  writeWholeFile(base + ".par", ParSections().text());
  TSimSettings s;
  ASSERT_EQ(s.readInputFile(TSimSwitches{}, my_string((base + ".par").c_str()), true, 0, true), 1);
  EXPECT_EQ(TSimSettings::workingDirectory, base + "/");
  EXPECT_EQ(s.closeSimParamRecord(), 1);
  EXPECT_NE(readWholeFile(dir_ / base / (base + "_1.simparam")), "");
}

// Each run's settings own its record: a run writes into its own, whatever the run before left open.
TEST_F(ParameterFileOnDisk, EveryRunGetsItsOwnRecord) {
  writeWholeFile("model.par", ParSections().text());
  TSimSettings first;
  ASSERT_EQ(first.readInputFile(TSimSwitches{}, my_string("model.par"), true, 0, true), 1);
  TSimSettings second;
  ASSERT_EQ(second.readInputFile(TSimSwitches{}, my_string("model.par"), true, 1, true), 1);
  // Only the first run's record gets the extra line, and both hold the same echo, so run1 must
  // equal run2 plus that line.
  first.simParamRecord << "\nline written by the run\n";
  EXPECT_EQ(first.closeSimParamRecord(), 1);
  EXPECT_EQ(second.closeSimParamRecord(), 1);
  EXPECT_FALSE(second.simParamRecord.is_open());
  std::string run1 = readWholeFile(dir_ / "model" / "model_1.simparam");
  std::string run2 = readWholeFile(dir_ / "model" / "model_2.simparam");
  EXPECT_NE(run2, "");
  EXPECT_EQ(run1, run2 + "\nline written by the run\n");
}

// The record and the console echo, byte for byte.
TEST_F(ParameterFileOnDisk, EchoMatchesTheCheckedInRecords) {
  struct EchoCase {
    const char* example;
    const char* base;
    bool console;
    const char* expected;
  };
  const EchoCase cases[] = {
      {"two_demes_split_freq.par", "two_demes_split_freq", false, "two_demes_split_freq.simparam"},
      {"two_demes_split_freq.par", "two_demes_split_freq", true, "two_demes_split_freq.console"},
      {"three_demes_ancient_microsat.par", "three_demes_ancient_microsat", false,
       "three_demes_ancient_microsat.simparam"},
      {"one_deme_dna.par", "one_deme_dna", true, "one_deme_dna.console"},
  };
  TSimSwitches minorAllele;
  minorAllele.compMAF = true;  // the FREQ block says which expected spectra are written
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.expected);
    writeWholeFile(c.example, readWholeFile(exampleFile(c.example)));
    TSimSettings s;
    // With console output on, the echo is captured from stdout, the last argument is false, and
    // that text is compared instead of the record file.
    setConsoleOutput(c.console);
    testing::internal::CaptureStdout();
    int ok = s.readInputFile(minorAllele, my_string(c.example), true, 0, !c.console);
    std::string console = testing::internal::GetCapturedStdout();
    // Console output is switched off before the assertions, so no early return leaves it on for
    // later tests.
    setConsoleOutput(false);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(s.closeSimParamRecord(), 1);
    std::string written =
        c.console ? console : readWholeFile(dir_ / c.base / (std::string(c.base) + "_1.simparam"));
    EXPECT_EQ(written, readWholeFile(dataFile(c.expected)));
  }
}

TEST_F(ParameterFileOnDisk, CrlfCopyReadsTheSame) {
  for (const char* example :
       {"one_deme_dna.par", "two_demes_split_freq.par", "three_demes_ancient_microsat.par"}) {
    SCOPED_TRACE(example);
    std::string unix = readWholeFile(exampleFile(example));
    std::string crlf;
    // Every newline becomes a carriage return plus newline, which the reader must strip from each
    // line.
    for (char c : unix) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    setConsoleOutput(true);
    TSimSettings a, b;
    testing::internal::CaptureStdout();
    ASSERT_EQ(readText(a, unix), 1);
    std::string echoA = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    ASSERT_EQ(readText(b, crlf), 1);
    std::string echoB = testing::internal::GetCapturedStdout();
    setConsoleOutput(false);
    EXPECT_EQ(echoA, echoB);
    EXPECT_EQ(a.ownStructurePerLocus, b.ownStructurePerLocus);
    EXPECT_EQ(a.outputExpectedSFS, b.outputExpectedSFS);
    for (int d = 0; d < a.numDemes; ++d) EXPECT_EQ(a.inbreedingCoefs[d], b.inbreedingCoefs[d]);
    // Blocks are compared with TBlock's ==, and the echo comparison covers the other values read.
    for (int k = 0; k < a.blocks[0].count; ++k) EXPECT_TRUE(a.blocks[0][k] == b.blocks[0][k]);
  }
}

// A run from a template that cannot be turned into a parameter file stops; nothing is read.
TEST_F(ParameterFileOnDisk, TemplateThatCannotBeUsedStopsTheRun) {
  TSimSettings s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.readInputFiles(TSimSwitches{}, true, false, my_string("absent.tpl"), my_string("absent.tpl"), 0), 0);
  std::string errors = testing::internal::GetCapturedStderr();
  const std::string last = "Template file \"absent.tpl\" not found. Aborting computations\n";
  ASSERT_GE(errors.size(), last.size());
  // Only the last message is checked: the template run must end with the abort line.
  EXPECT_EQ(errors.substr(errors.size() - last.size()), last);
  // Nothing was read, and unlike a missing parameter file no output directory was made.
  EXPECT_EQ(s.numDemes, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}
