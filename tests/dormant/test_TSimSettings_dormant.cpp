/*
 * Tests that copying or assigning TSimSettings duplicates every piece of storage, how the data
 * type of each marker is looked up across chromosome structures, the frequency-spectrum driver on
 * one genealogy and when adding another settings object's spectra, and writing parameter files
 * from a template. ownedStorage gathers every owned pointer so that a copy can be compared,
 * pointer by pointer, against its source. block builds a TBlock for getDataType cases. Helpers
 * such as fillSettings, FreqRun and freqParFile build the settings. Tests that create files run in
 * a temporary directory through the InTempDir fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/TSimSettings.h"
#include "tests/run/freqRun.h"
#include "tests/run/runTestSupport.h"
#include "tests/support/quietConsole.h"

namespace {

// Every block of storage the object owns.
std::vector<const void*> ownedStorage(const TSimSettings& s) {
  // Starts with the top-level arrays and the buffers of the two strings. The nested storage is
  // added below, because a copy that duplicated only the outer arrays would still share it.
  std::vector<const void*> p = {s.blocks, s.blockMarkerCounts, s.totNumMarkers, s.totRecRate, s.totMutRate,
                                s.hasMixedDataTypes, s.numBlocks, s.events.data, s.demeSizes.data,
                                s.sampleAges.data, s.inbreedingCoefs.data, s.growthRates.data,
                                s.sampleSizes.data, s.migrationMatrices.data, s.paramNames.data,
                                s.paramValueRows.data, s.sampleParameters.parameters.data,
                                s.parFileName.c_str(), s.baseName.c_str()};
  // Adds one blocks array and one marker-count array per chromosome structure. With zero
  // structures the loop adds nothing.
  for (int k = 0; k < s.numChromStructures; ++k) {
    p.push_back(s.blocks[k].data);
    p.push_back(s.blockMarkerCounts[k].data);
  }
  // Each matrix owns an array of row pointers and size rows, so each of these counts as separate
  // storage.
  for (int m = 0; m < s.migrationMatrices.count; ++m) {
    p.push_back(s.migrationMatrices[m].rows);
    for (int i = 0; i < s.migrationMatrices[m].size; ++i) p.push_back(s.migrationMatrices[m].rows[i]);
  }
  // Parameter rows are held by pointer, so both the row object and its values array are listed.
  for (int r = 0; r < s.paramValueRows.count; ++r) {
    p.push_back(s.paramValueRows.data[r]);
    p.push_back(s.paramValueRows.data[r]->values.data);
  }
  return p;
}

// Sets only the data type and the marker count. The other fields keep what TBlock's default
// constructor gives them.
TBlock block(DataType type, long markers) {
  TBlock b;
  b.dataType = type;
  b.numMarkers = markers;
  return b;
}

using DormantTemplates = InTempDir;

}  // namespace

// A copy owns all of its storage: changing or destroying it leaves the source intact (run under
// AddressSanitizer, a shared pointer shows as a double free or a use after free).
TEST(TSimSettings, CopyIsDeepAndIndependent) {
  TSimSettings source;
  fillSettings(source);
  // The deme collection is set up before copying, so the copy must also rebuild a demography of
  // its own and not only its arrays. The return value 1 means success.
  ASSERT_EQ(source.setUpDemeCollection(), 1);
  {
    // The copy lives in an inner scope, so it is destroyed before the source is checked after the
    // closing brace.
    TSimSettings copy(source);
    std::vector<const void*> mine = ownedStorage(source);
    // Each of the copy's pointers must be non-null and absent from the source's list. A single
    // match means both objects hold the same block.
    for (const void* q : ownedStorage(copy)) {
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(std::count(mine.begin(), mine.end(), q), 0) << "storage shared with the source";
    }
    EXPECT_EQ(copy.numChromStructures, source.numChromStructures);
    EXPECT_TRUE(copy.blocks[0][1] == source.blocks[0][1]);
    EXPECT_EQ(copy.totRecRate[0], source.totRecRate[0]);
    EXPECT_EQ(copy.events.count, source.events.count);
    EXPECT_EQ(std::string(copy.paramValueRows.data[0]->values[0].c_str()), "500");
    // The copy's demes are its own and follow its own migration matrices.
    EXPECT_EQ(copy.demeCollection.demography.numDemes(), 3);
    // The copy's genealogy has its own demes, and its demography reads the copy's
    // migrationMatrices, not the source's.
    EXPECT_NE(copy.demeCollection.genealogy.demes, source.demeCollection.genealogy.demes);
    EXPECT_EQ(copy.demeCollection.demography.migrMatrices, &copy.migrationMatrices);
    EXPECT_EQ(copy.demeCollection.demography.demes[2].sampleAge, 500.0);
    // These writes go into the copy's nested storage. The checks after the scope show that none of
    // them reached the source.
    copy.blocks[0][0].recRate = 99.0;
    copy.migrationMatrices[0].rows[0][1] = 7.0;
    copy.events[0].time = 1;
    copy.paramValueRows.data[0]->values[0] = "1";
  }
  // These are the values fillSettings gave the source: recombination 0.0005, migration 0 from deme
  // 0 to deme 1, and the first event at time 500.
  EXPECT_EQ(source.blocks[0][0].recRate, 0.0005);
  EXPECT_EQ(source.migrationMatrices[0].rows[0][1], 0.0);
  EXPECT_EQ(source.events[0].time, 500);
  EXPECT_EQ(std::string(source.paramValueRows.data[0]->values[0].c_str()), "500");
  EXPECT_EQ(source.sampleParameters.parameters.count, 1);
  EXPECT_EQ(source.demeCollection.demography.migrMatrices, &source.migrationMatrices);
  EXPECT_EQ(source.demeCollection.demography.demes[1].inbreedingCoef, 0.1);
}




// Assignment replaces the target's 5 structures with the source's single structure of 2 blocks,
// but keeps the target's four-gamete file name and tree counter. The copy constructor instead
// starts those two fields empty and at 0.
TEST(TSimSettings, AssignmentReplacesStructuresAndKeepsOwnTreeFields) {
  TSimSettings source;
  fillSettings(source);
  source.f4gtFileName = "source.4gt";
  source.treeCounter = 5;

  TSimSettings target;
  target.createNewChromStructures(5);
  target.f4gtFileName = "target.4gt";
  target.treeCounter = 3;
  target = source;
  EXPECT_EQ(target.numChromStructures, 1);
  EXPECT_EQ(target.blocks[0].count, 2);
  EXPECT_EQ(std::string(target.f4gtFileName.c_str()), "target.4gt");
  EXPECT_EQ(target.treeCounter, 3);

  TSimSettings copy(source);
  EXPECT_TRUE(copy.f4gtFileName.is_null());
  EXPECT_EQ(copy.treeCounter, 0);

  // Assigning an object to itself through a reference keeps what it had: 5 markers in the second
  // block and 3 events.
  TSimSettings& alias = target;
  target = alias;
  EXPECT_EQ(target.blocks[0][1].numMarkers, 5);
  EXPECT_EQ(target.numEvents, 3);
}


// A source with no structures gives a copy with null arrays. Assigning it over a target with 2
// structures leaves the target with none.
TEST(TSimSettings, CopyWithoutStructuresHasNone) {
  TSimSettings fresh;
  TSimSettings copy(fresh);
  EXPECT_EQ(copy.numChromStructures, 0);
  EXPECT_EQ(copy.blocks, nullptr);
  EXPECT_EQ(copy.totRecRate, nullptr);
  TSimSettings withStructures;
  withStructures.createNewChromStructures(2);
  withStructures = fresh;
  EXPECT_EQ(withStructures.numChromStructures, 0);
  EXPECT_EQ(withStructures.blocks, nullptr);
}

// A copy of the run settings has its own demography on its own matrices.
TEST(TDemeCollectionCopy, SettingsCopyHasItsOwnDemography) {
  TSimSettings master;
  std::ifstream in(std::string(LORVANE_EXAMPLES_DIR) + "/two_demes_split_freq.par");
  {
    // QuietConsole lives only in this block, so console output is silenced only while the example
    // file is read.
    const QuietConsole quiet;
    ASSERT_EQ(master.readInputFile(TSimSwitches{}, in, true, 0, false), 1);
  }
  ASSERT_EQ(master.setUpDemeCollection(), 1);
  TSimSettings copy(master);
  EXPECT_EQ(copy.demeCollection.demography.numDemes(), master.demeCollection.demography.numDemes());
  // The copy's demography must point at the copy's own matrices, and its tree and event list must
  // match the master's in size.
  EXPECT_EQ(copy.demeCollection.demography.migrMatrices, &copy.migrationMatrices);
  EXPECT_EQ(copy.demeCollection.genealogy.tree.numNodes(), master.demeCollection.genealogy.tree.numNodes());
  EXPECT_EQ(copy.demeCollection.demography.events.count, master.demeCollection.demography.events.count);
}

// Blocks of 3 DNA then 2 SNP markers: which block holds each marker; with one structure per
// chromosome, the chromosome's own.
TEST(ChromStructures, DataTypeOfEachMarker) {
  TSimSettings shared;
  EXPECT_EQ(shared.getDataType(0, 0), STANDARD);  // no structure yet
  // Before any structure exists, and with a structure that has no blocks, the lookup gives
  // STANDARD.
  shared.createNewChromStructures(1);
  EXPECT_EQ(shared.getDataType(0, 0), STANDARD);  // a structure without blocks
  shared.addBlock(0, block(DNA, 3));
  shared.addBlock(0, block(SNP, 2));
  shared.finishChromStructure(0);
  TSimSettings own;
  // With ownStructurePerLocus set, chromosome k uses structure k. Chromosome 2, which has no
  // structure, gives STANDARD.
  own.ownStructurePerLocus = 1;
  own.createNewChromStructures(2);
  own.addBlock(0, block(DNA, 5));
  own.addBlock(1, block(MICROSAT, 5));
  // In the shared layout, markers 0 to 2 are DNA and 3 and 4 are SNP. Marker 5 and beyond lie past
  // the last block and give STANDARD.
  const struct {
    const TSimSettings* s;
    int locus, chromosome, type;
  } cases[] = {{&shared, 0, 0, DNA}, {&shared, 2, 0, DNA}, {&shared, 3, 0, SNP}, {&shared, 4, 0, SNP},
               {&shared, 5, 0, STANDARD}, {&shared, 100, 0, STANDARD},
               // one shared structure: every chromosome index gives the same answer
               {&shared, 3, 7, SNP}, {&shared, 0, 99, DNA},
               {&own, 1, 0, DNA}, {&own, 1, 1, MICROSAT}, {&own, 1, 2, STANDARD}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.s->getDataType(c.locus, c.chromosome), c.type)
        << (c.s == &own ? "own" : "shared") << " locus " << c.locus << ", chromosome " << c.chromosome;
  }
}

// One genealogy on the settings' own collection: its branches into the spectra, the tree counter
// back to 0.
TEST(SFSDriver, OneGenealogyOnTheSettingsCollection) {
  // One deme of 1000 gene copies, 2 of them sampled.
  FreqRun run(freqParFile({1000}, {2}, {0}, {}, {}), 2);
  ASSERT_TRUE(run.ok);
  TDemeCollection& c = run.settings.demeCollection;
  // Lineages are created from the settings' sample sizes before the tree is generated.
  ASSERT_EQ(c.create_lineagesNoRecForBrent(run.settings.sampleSizes, 1), 1);
  // A non-zero counter shows that generating the tree resets it to 0.
  run.settings.treeCounter = 4;
  ASSERT_EQ(run.settings.generateTreeAndUpdateSFSFast(run.switches, 0), 1);
  EXPECT_EQ(run.settings.treeCounter, 0);
  const AFS& daf = *c.expDAF();
  // With 2 sampled copies, each branch subtends exactly one copy, so the whole tree length falls
  // in cell 1 of deme 0's spectrum.
  EXPECT_GT(daf.popAFS(0)[1], 0.0);
  EXPECT_DOUBLE_EQ(daf.popAFS(0)[1], static_cast<double>(daf.totTreeLength));
}

// Another settings' spectra are added, kind by kind, only for the kinds in use.
TEST(SFSDriver, AggregatingAnotherSettingsAddsTheKindsInUse) {
  // Two demes of 1000 gene copies, with 3 and 2 sampled and migration 0.001 in each direction.
  const std::string par = freqParFile({1000, 1000}, {3, 2}, {0, 0}, {"0 0.001", "0.001 0"}, {});
  FreqRun done(par, 5, driverSwitches(2)), target(par, 5, driverSwitches(2));
  ASSERT_TRUE(done.ok && target.ok);
  // Only the source simulates its 50 genealogies. The target's spectra receive nothing until the
  // aggregation call.
  ASSERT_EQ(done.simulate(50), 50);
  const TDemeCollection& from = done.settings.demeCollection;
  const TDemeCollection& into = target.settings.demeCollection;
  ASSERT_GT(from.expDAF()->totTreeLength, 0.0L);
  TSimSwitches derivedOnly = driverSwitches(2);
  // With the minor-allele spectrum turned off, only the derived spectrum is added. The target's
  // minor-allele tree length therefore stays at 0.
  derivedOnly.compMAF = false;
  target.settings.aggregateExpSFS(derivedOnly, done.settings);
  EXPECT_EQ(into.expDAF()->totTreeLength, from.expDAF()->totTreeLength);
  EXPECT_EQ(into.expDAF()->pairAFS(1, 0), from.expDAF()->pairAFS(1, 0));
  EXPECT_EQ(into.expDAF()->popAFS(0), from.expDAF()->popAFS(0));
  EXPECT_EQ(into.expMAF()->totTreeLength, 0.0L);
  // The source keeps its spectra.
  EXPECT_GT(from.expDAF()->totTreeLength, 0.0L);
}

// The template holds three names. readProductModel gives s a model whose complex parameter C
// equals A+B.
TEST_F(DormantTemplates, OutputDirectoryFormsWriteTheParameterOrTheBestFile) {
  std::filesystem::create_directory("model");
  writeWholeFile("model.tpl", "A B C\n");
  TSimSettings s;
  readProductModel(s, "0 C = A+B");
  s.tplFileName = "model.tpl";
  s.tplParFileName = "model.par";
  // The output names are relative, so the files land in the subdirectory. The current directory is
  // set back to dir_ at the end.
  std::filesystem::current_path(dir_ / "model");  // where the maximisation works

  TParamValues row;
  for (const char* t : {"1", "2", "3"}) ASSERT_TRUE(row.add(t));
  // With false, the row's values go to model.par. With true, they go to model_maxL.par.
  ASSERT_EQ(s.createParFileFromTemplateFile(row, false), 1);
  EXPECT_EQ(readWholeFile("model.par"), "1 2 3\n");
  EXPECT_FALSE(std::filesystem::exists("model_maxL.par"));
  // The template is read from its file on each call and is not kept in tplText.
  EXPECT_TRUE(s.tplText.empty());  // read afresh, not kept
  ASSERT_EQ(s.createParFileFromTemplateFile(row, true), 1);
  EXPECT_EQ(readWholeFile("model_maxL.par"), "1 2 3\n");

  // The model takes the best values, its complex parameter recomputed, all written.
  TSampleParameters best = s.sampleParameters;
  best.parameters[0].value = 4;
  best.parameters[1].value = 5.5;
  // This overload writes model_maxL.par from parameter values. It recomputes C as 4 + 5.5 = 9.5,
  // stores C back into the settings' model, and writes the values as 4, 5.50000000e+00 and
  // 9.50000000e+00.
  ASSERT_EQ(s.createParFileFromTemplateFile(best.parameters), 1);
  EXPECT_EQ(readWholeFile("model_maxL.par"), "4 5.50000000e+00 9.50000000e+00\n");
  EXPECT_EQ(s.sampleParameters.parameters[2].value, 9.5);

  MY_TArrayAsVector<TParameter> tooFew;
  tooFew.Add(best.parameters[0]);
  testing::internal::CaptureStderr();
  // One value for a model of three parameters is refused: the call returns 0 and writes a message
  // to stderr.
  EXPECT_EQ(s.createParFileFromTemplateFile(tooFew), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The best parameter values (1) do not match the 3 parameters of the model\n");
  std::filesystem::current_path(dir_);
}
