// End-to-end runs of simulated data sets: project files and their batch list, spectra with
// bootstraps and likelihoods, tree files, and what a failed data set leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "tests/foundation/testText.h"

using lorvane_test::dataPar;
using lorvane_test::joined;
using lorvane_test::lines;
using lorvane_test::outputFiles;
using lorvane_test::RunResult;
using lorvane_test::runLorvane;
using lorvane_test::structure;
using lorvane_test::TempDir;
using lorvane_test::temporaries;
using lorvane_test::with;

namespace fs = std::filesystem;

namespace {

const std::string kDNA = "DNA 200 0 5e-6 0.33";
const std::string kSNP = "SNP 8 0 0 0.1";
const std::string kMicrosat = "MICROSAT 5 0 5e-4 0 0";
const std::string kStandard = "STANDARD 5 0 5e-4";

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The data lines of a project file's samples, without their labels.
std::vector<std::string> sampleData(const std::string& project) {
  std::vector<std::string> data;
  bool inside = false;
  for (const std::string& line : lines(project)) {
    if (line.find("SampleData= {") != std::string::npos) {
      inside = true;
    } else if (line == "}") {
      inside = false;
    } else if (inside && !line.empty()) {
      data.push_back(line.substr(line.rfind('\t') + 1));
    }
  }
  return data;
}

}  // namespace

// What is simulated depends on the seed, the model and -B only: the true and mutation trees of
// every data set are byte-identical whatever is written (every site, no project file, genotypic
// labels, the site cut, spectra of every kind with bootstraps, one directory per spectrum), for
// every data type and a recombining chromosome; and a project file with every site (-S) holds, at
// the positions the plain one lists, the same letters.
TEST(DataRuns, OutputSwitchesNeverChangeWhatIsSimulated) {
  const struct {
    const char* name;
    std::string block;
    bool spectra;  // -d and -m serve this model
  } models[] = {
      {"DNA", kDNA, true},
      {"SNP", kSNP, true},
      {"microsatellites", kMicrosat, false},
      {"standard", kStandard, false},
      {"RFLP", "RFLP 5 0 0", false},
      {"recombining DNA", "DNA 2000 2e-6 5e-6 0.33", true},
  };
  const std::vector<std::vector<std::string>> always = {{"-S"}, {"-x"}, {"-g"}, {"-g", "-p"}};
  const std::vector<std::vector<std::string>> withSpectra = {
      {"-s", "0"},       {"-s", "7"},       {"-d", "-s", "0"}, {"-m", "-s", "0"}, {"-d", "-m", "-s", "0", "-b", "2"},
      {"-d", "-s", "0", "-j"}, {"-d", "-s", "0", "-D"}, {"-d", "-s", "0", "-u"}, {"-m", "-s", "0", "-P"}};
  const std::vector<std::string> base = {"-i", "m.par", "-n", "3", "-r", "5", "-q", "-T", "-B", "2"};
  for (const auto& model : models) {
    SCOPED_TRACE(model.name);
    const std::string par = dataPar("3 0", structure({model.block}));
    auto run = [&](const std::vector<std::string>& options, TempDir& dir) {
      dir.write("m.par", par);
      const RunResult r = runLorvane(dir.path(), with(base, options));
      EXPECT_EQ(r.status, 0) << joined(options) << "\n" << r.err;
    };
    TempDir reference;
    run({}, reference);
    const std::string trueTrees = reference.read("m/m_1_true_trees.trees");
    ASSERT_FALSE(trueTrees.empty());
    std::vector<std::vector<std::string>> variants = always;
    if (model.spectra) variants.insert(variants.end(), withSpectra.begin(), withSpectra.end());
    for (const auto& options : variants) {
      SCOPED_TRACE(joined(options));
      TempDir dir;
      run(options, dir);
      EXPECT_EQ(dir.read("m/m_1_true_trees.trees"), trueTrees);
      if (fs::exists(reference.path() / "m/m_1_mut_trees.trees")) {
        EXPECT_EQ(dir.read("m/m_1_mut_trees.trees"), reference.read("m/m_1_mut_trees.trees"));
      }
      if (options != std::vector<std::string>{"-S"} || std::string(model.name).find("DNA") == std::string::npos) {
        continue;
      }
      // Every site against the polymorphic ones: the letters of the listed positions agree.
      const long length = std::stol(model.block.substr(4));
      for (int sim = 1; sim <= 3; ++sim) {
        const std::string name = "m/m_1_" + std::to_string(sim) + ".vlp";
        std::vector<long> columns;  // of the listed positions, in a line of every site
        int chromosome = 0;
        for (const std::string& line : lines(reference.read(name))) {
          if (line.find(" polymorphic positions on chromosome ") != std::string::npos) {
            chromosome = std::stoi(line.substr(line.rfind(' ') + 1));
          } else if (chromosome > 0 && line.rfind("#", 0) == 0) {
            std::istringstream in(line.substr(1));
            for (std::string position; std::getline(in, position, ',');) {
              columns.push_back((chromosome - 1) * length + std::stol(position) - 1);
            }
            chromosome = 0;
          }
        }
        const auto plain = sampleData(reference.read(name));
        const auto every = sampleData(dir.read(name));
        ASSERT_EQ(plain.size(), every.size());
        for (std::size_t k = 0; k < plain.size(); ++k) {
          ASSERT_EQ(static_cast<long>(every[k].size()), 3 * length);
          std::string picked;
          for (long c : columns) picked += every[k][c];
          EXPECT_EQ(picked, plain[k]) << name << " line " << k;
        }
      }
    }
  }
}

// The same seed gives byte-identical project files, batch lists, spectra, likelihood tables and
// tree files whatever the thread count (-c), the batch count (-B) and the number of sites kept in
// memory before the temporary files take over (-k), for every data type.
TEST(DataRuns, OutputsDoNotDependOnThreadsBatchesOrMemoryCap) {
  struct Model {
    const char* what;
    std::string par;
    std::vector<std::string> options;
  };
  const std::vector<Model> models = {
      {"DNA as SNPs, spectra with bootstraps, trees", dataPar("5 0", structure({kDNA})),
       {"-d", "-m", "-s", "0", "-b", "2", "-T"}},
      {"DNA, ascertained, every site", dataPar("5 0", structure({kDNA})),
       {"-a", "0", "-A", "3", "-d", "-s", "0", "-S"}},
      {"DNA, infinite sites, multidimensional and dadi spectra", dataPar("4 0", structure({kDNA})),
       {"-I", "-d", "-m", "-s", "0", "-u", "-D"}},
      {"SNP, ascertained, genotypic, trees", dataPar("5 0", structure({kSNP})),
       {"-a", "1", "-A", "2", "-d", "-m", "-g", "-T"}},
      {"SNP, pooled spectra", dataPar("5 0", structure({kSNP})), {"-d", "-m", "-P", "-b", "1"}},
      {"microsatellites, genotypic, trees", dataPar("5 0", structure({kMicrosat})), {"-g", "-T"}},
      {"standard data, every site", dataPar("5 0", structure({kStandard})), {"-S"}},
      {"every type on one structure", dataPar("4 0", structure({kDNA, kSNP, kMicrosat, kStandard})), {"-S"}},
      {"a structure per chromosome", dataPar("3 1", structure({kDNA}) + "\n" + structure({kMicrosat}) + "\n" +
                                                        structure({kSNP})),
       {"-T"}},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.what);
    const auto reference = lorvane_test::outputsOfEveryLayout(m.par, m.options);
    EXPECT_EQ(reference.count("m_1_3.vlp"), 1u);
    EXPECT_EQ(reference.count("m_1.vlb") ? reference.at("m_1.vlb") : "", "m/m_1_1.vlp\nm/m_1_2.vlp\nm/m_1_3.vlp\n");
  }
}

// The output stage of a data set (project file, counts of states, spectra and their bootstraps,
// trees) runs on the run's threads: its files are the same on 1, 2 and 8 threads, from memory and
// from the temporary files, for the example of every data type, the recombining example, and
// every-site DNA lines of about 2 MB (cut into pieces of about 256 kB on several threads, each
// starting from the letters drawn before it).
TEST(DataRuns, OutputStageIsTheSameOnEveryThreadCount) {
  auto example = [](const char* name) {
    std::ifstream in(fs::path(LORVANE_EXAMPLES_DIR) / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Model {
    const char* what;
    std::string par;
    std::vector<std::string> options;
    int numSims;
    const char* keep;  // -k small enough for the temporary files
    std::size_t minProjectFile;
  };
  const std::vector<Model> models = {
      {"two_demes_all_types.par, every site, genotypic, trees", example("two_demes_all_types.par"),
       {"-S", "-g", "-T"}, 3, "1", 0},
      {"recombining_chromosome.par, spectra with bootstraps", example("recombining_chromosome.par"),
       {"-d", "-m", "-s", "0", "-b", "2"}, 1, "100", 0},
      {"three chromosomes of 600 kb, every site with its letters", dataPar("3 0", structure({"DNA 600000 0 1e-7 0.33"}), "4\n2"),
       {"-S"}, 1, "50", 6 * 1800000},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.what);
    ASSERT_FALSE(m.par.empty());
    const std::vector<std::vector<std::string>> layouts = {
        {"-c", "1"}, {"-c", "2"}, {"-c", "8"}, {"-k", "100000"}, {"-k", m.keep}, {"-c", "8", "-k", m.keep}};
    const auto reference = lorvane_test::outputsOfEveryLayout(m.par, m.options, layouts, m.numSims);
    ASSERT_EQ(reference.count("m_1_1.vlp"), 1u);
    EXPECT_GE(reference.at("m_1_1.vlp").size(), m.minProjectFile);
  }
}

// Spectra of a data set held in temporary files are made from its states counted per site and
// deme, never from the states of every gene copy read back: with 2000 copies of one deme and
// about 12000 polymorphic sites the states read back took some 40 MB more than the run without
// spectra; the counts take well under 1 MB.
TEST(DataRuns, SpectraOfTemporaryFilesStayWithinTheMemoryCap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the program's";
#endif
  TempDir dir;
  dir.write("m.par", dataPar("1 0", structure({"DNA 100000 0 6e-7 0.33"}), "2000\n0"));
  long peakKB[2] = {0, 0};
  for (int spectra = 0; spectra < 2; ++spectra) {
    std::vector<std::string> args = {"-i", "m.par", "-n", "1", "-r", "5", "-k", "1000", "-x", "-q", "-s", "0"};
    if (spectra) args = with(args, {"-d", "-m"});
    const RunResult r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    peakKB[spectra] = r.maxResidentKB;
  }
  const std::string sites = dir.read("m/m_numPolymSites.obs");
  ASSERT_FALSE(sites.empty());
  EXPECT_LT(peakKB[1] - peakKB[0], 8 * 1024) << "without spectra " << peakKB[0] << " KB, with " << peakKB[1] << " KB\n"
                                              << sites;
}

// Small project files checked in, one per data type and layout: haploid and genotypic labels,
// polymorphic or every site, ascertained sites, the SNP blank rule, the structure section. To
// make them again after a deliberate change of the format, run this test with
// LORVANE_WRITE_GOLDEN=1 (it then fails, naming the files written) and review the differences.
TEST(DataRuns, ProjectFilesMatchTheirGoldenCopies) {
  struct Golden {
    const char* name;
    std::string par;
    std::vector<std::string> options;
  };
  const std::string twoChroms = "2 0";
  const std::vector<Golden> goldens = {
      {"dna_haploid", dataPar(twoChroms, structure({"DNA 60 0 5e-6 0.33"}), "3\n2"), {}},
      {"dna_genotypic_every_site", dataPar(twoChroms, structure({"DNA 12 0 2e-5 0.33"}), "4\n2"), {"-g", "-S"}},
      {"dna_ascertained", dataPar(twoChroms, structure({"DNA 60 0 5e-6 0.33"}), "4\n2"), {"-a", "0", "-A", "2"}},
      {"snp_haploid_every_site", dataPar(twoChroms, structure({"SNP 6 0 0 0.2"}), "3\n2"), {"-S"}},
      {"snp_ascertained_genotypic", dataPar(twoChroms, structure({"SNP 6 0 0 0"}), "4\n2"),
       {"-a", "1", "-A", "2", "-g"}},
      {"microsat_genotypic", dataPar(twoChroms, structure({"MICROSAT 3 0 5e-4 0 0"}), "4\n2"), {"-g"}},
      {"standard_every_site", dataPar(twoChroms, structure({"STANDARD 4 0 2e-4"}), "3\n2"), {"-S"}},
      {"mixed_types", dataPar("1 0", structure({"DNA 40 0 5e-6 0.33", "SNP 3 0 0 0", "MICROSAT 2 0 5e-4 0 0"}), "3\n2"),
       {}},
  };
  const bool write = std::getenv("LORVANE_WRITE_GOLDEN") != nullptr;
  const fs::path goldenDir = fs::path(LORVANE_TEST_DATA_DIR) / "run" / "golden";
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.name);
    TempDir dir;
    dir.write("m.par", g.par);
    const auto args = with({"-i", "m.par", "-n", "1", "-r", "3", "-q"}, g.options);
    const RunResult r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    const std::string project = dir.read("m/m_1_1.vlp");
    const fs::path golden = goldenDir / (std::string(g.name) + ".vlp");
    if (write) {
      fs::create_directories(goldenDir);
      std::ofstream(golden, std::ios::binary) << project;
      ADD_FAILURE() << "wrote " << golden;
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(project, expected.str()) << joined(args);
  }
}

// A data set without any polymorphic site writes, on every line, the text of position 0 of the
// first chromosome, the same letter for every gene copy; with -S every position (60), again the
// same letters for every copy. -s n cuts every line after n sites.
TEST(DataRuns, EmptyDataSetsAndTheSiteCut) {
  {
    TempDir dir;
    dir.write("m.par", dataPar("2 0", structure({"DNA 30 0 0 0.33"})));
    ASSERT_EQ(runLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-r", "3", "-q"}).status, 0);
    const std::string project = dir.read("m/m_1_1.vlp");
    EXPECT_NE(project.find("#Total number of polymorphic sites: 0\n"), std::string::npos) << project;
    const auto data = sampleData(project);
    ASSERT_EQ(data.size(), 10u) << project;
    for (const std::string& line : data) {
      EXPECT_EQ(line.size(), 1u) << line;
      EXPECT_EQ(line, data[0]);
    }
    ASSERT_EQ(runLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-r", "3", "-q", "-S"}).status, 0);
    const auto every = sampleData(dir.read("m/m_1_1.vlp"));
    ASSERT_EQ(every.size(), 10u);
    EXPECT_GE(every[0].size(), 60u);
    EXPECT_EQ(std::count(every.begin(), every.end(), every[0]), 10);
  }
  {
    TempDir dir;
    dir.write("m.par", dataPar("3 0", structure({kDNA})));
    ASSERT_EQ(runLorvane(dir.path(), {"-i", "m.par", "-n", "2", "-r", "3", "-q", "-s", "4"}).status, 0);
    for (const char* name : {"m/m_1_1.vlp", "m/m_1_2.vlp"}) {
      const std::string project = dir.read(name);
      EXPECT_NE(project.find("#Reporting status of a maximum of 4 sites\n"), std::string::npos);
      for (const std::string& line : sampleData(project)) EXPECT_EQ(line, line.substr(0, 4)) << name;
      // DNA written as SNPs: digits.
      for (const std::string& line : sampleData(project)) {
        EXPECT_EQ(line.size(), 4u);
        EXPECT_EQ(line.find_first_not_of("0123"), std::string::npos) << line;
      }
    }
  }
}

// Progress is printed after every data set up to 10, after every 10th up to 100, every 100th up to
// 1000.
TEST(DataRuns, ProgressSteps) {
  struct Case {
    int numSims;
    std::vector<int> printed;
  };
  const Case cases[] = {{10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {15, {10}}, {150, {100}}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("m.par", dataPar("1 0", structure({"DNA 10 0 1e-6 0.33"})));
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", std::to_string(c.numSims), "-r", "3", "-x"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> printed;
    const std::string tag = "\tGenealogy # ";
    for (const std::string& line : lines(r.out)) {
      if (line.rfind(tag, 0) != 0) continue;
      printed.push_back(std::stoi(line.substr(tag.size())));
      EXPECT_EQ(line, tag + std::to_string(printed.back()) + "/" + std::to_string(c.numSims));
    }
    EXPECT_EQ(printed, c.printed) << c.numSims;
  }
}

// -x writes no project file and lists none, yet the data sets are simulated and their spectra
// written; DNA data without -s gets no spectrum, with a message per data set.
TEST(DataRuns, NoProjectFilesAndNoSpectraWithoutDigits) {
  {
    TempDir dir;
    dir.write("m.par", dataPar("3 0", structure({kDNA})));
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "4", "-r", "3", "-q", "-x", "-d", "-s", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = outputFiles(dir.path() / "m");
    EXPECT_EQ(files.count("m_1.vlb"), 0u);
    for (const auto& [name, text] : files) EXPECT_NE(fs::path(name).extension(), ".vlp") << name;
    const auto spectrum = lines(files.at("m_DAFpop0.obs"));
    ASSERT_EQ(spectrum.size(), 6u);  // the count line, the labels, one row per data set
    EXPECT_EQ(spectrum[0], "4 observations");
    EXPECT_EQ(files.count("m.lhoodObs"), 1u);
  }
  {
    // Types mixed on one structure: a STANDARD project file.
    TempDir dir;
    dir.write("m.par", dataPar("2 0", structure({kDNA, kMicrosat})));
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "2", "-r", "3", "-q", "-s", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("m/m_1_1.vlp").find("\tDataType=STANDARD\n\tLocusSeparator=WHITESPACE\n"), std::string::npos);
  }
}

// Options the model cannot serve are refused before anything is written: spectra of data that
// give none (DNA without -s, other types, mixed types) and genotypic data of an odd sample. A
// template's runs are refused at their set-up, before their batch list.
TEST(DataRuns, OptionsTheModelCannotServeAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    std::string par;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"DNA spectra without -s", dataPar("3 0", structure({kDNA})), {"-d"},
       "The spectra of DNA data (-d, -m) are made from its polymorphic sites written as SNPs: add -s 0 (every "
       "site) or -s with the largest number of sites to write. Exiting program.\n"},
      {"microsatellite spectra", dataPar("3 0", structure({kMicrosat})), {"-m", "-s", "0"},
       "Spectra (-d, -m) need SNP data, or DNA data with -s, in every block; the chromosomes hold MICROSAT data. "
       "Exiting program.\n"},
      {"spectra of mixed types", dataPar("2 0", structure({kDNA, kMicrosat})), {"-d", "-s", "0"},
       "Spectra (-d, -m) need SNP data, or DNA data with -s, in every block; the chromosomes hold blocks of "
       "several data types. Exiting program.\n"},
      {"genotypic data of an odd sample", dataPar("3 0", structure({kDNA}), "6\n3"), {"-g"},
       "Genotypic data (-g) need an even number of sampled gene copies in every deme: deme 1 (demes are counted "
       "from 0 in the order of the parameter file) has 3. Exiting program.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("m.par", c.par);
    const RunResult r = runLorvane(dir.path(), with({"-i", "m.par", "-n", "3", "-r", "3", "-q"}, c.options));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(dir.exists("seed.txt"));
    EXPECT_FALSE(dir.exists("m"));
  }
  // The same model from a template: refused before the run's batch list is made.
  TempDir dir;
  dir.write("m.tpl", dataPar("3 0", structure({kDNA}), "6\nSAMPLE"));
  dir.write("m.def", "SAMPLE\n3\n");
  const RunResult r = runLorvane(dir.path(), {"-t", "m.tpl", "-f", "m.def", "-n", "3", "-r", "3", "-q", "-g"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("deme 1 (demes are counted from 0 in the order of the parameter file) has 3"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("m/m_1.vlb"));
}

// With -b 2 and 10 data sets the likelihood table holds 30 values per kind, data set by data set,
// replicate 0 first. With one deme replicate 0 scores the data set under its own spectrum: the
// multinomial log10 likelihood at the observed frequencies, sum_k n_k log10(n_k / N).
TEST(DataRuns, BootstrapLikelihoods) {
  TempDir dir;
  dir.write("m.par", "// one deme\n1\n// size\n10000\n// sample\n8\n// growth\n0\n// matrices\n0\n// events\n0\n"
                     "// chromosomes\n4 0\n" + structure({kDNA}) + "\n");
  const RunResult r =
      runLorvane(dir.path(), {"-i", "m.par", "-n", "10", "-r", "3", "-d", "-m", "-s", "0", "-b", "2", "-c", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto table = lines(dir.read("m/m.lhoodObs"));
  ASSERT_EQ(table.size(), 2u);
  std::string header = "NumCoalSims\tNumObs";
  for (const char* kind : {"MAFLHood_", "DAFLHood_"}) {
    for (int k = 1; k <= 30; ++k) {
      header += '\t';
      header += kind;
      header += std::to_string(k);
    }
  }
  EXPECT_EQ(table[0], header);
  const std::vector<double> row = numbers(table[1]);
  ASSERT_EQ(row.size(), 62u);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 30);
  const auto spectra = lines(dir.read("m/m_DAFpop0.obs"));
  ASSERT_EQ(spectra.size(), 32u);  // count line, labels, 30 rows
  EXPECT_EQ(spectra[0], "30 observations");
  for (int s = 0; s < 10; ++s) {
    SCOPED_TRACE(s);
    const std::vector<double> counts = numbers(spectra[2 + 3 * s]);
    double n = 0, expected = 0;
    for (double c : counts) n += c;
    for (double c : counts) expected += c > 0 ? c * std::log10(c / n) : 0.0;
    const double daf = row[2 + 30 + 3 * s];
    EXPECT_NEAR(daf, expected, 1e-4);
    // The console shows replicate 0 of each data set.
    std::ostringstream line;
    line << "\nObs " << s + 1;
    EXPECT_NE(r.out.find(line.str()), std::string::npos);
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(std::isfinite(row[2 + 3 * s + b]) && std::isfinite(row[32 + 3 * s + b]));
  }
}

// A data set that fails ends the run with status 1 and a message; its project file is removed
// and not listed, the data sets before it stay listed, and no temporary file is left.
TEST(DataRuns, FailedDataSetsLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string par;
    std::vector<std::string> options;
    const char* blocked;   // a path made unusable before the run
    const char* listed;    // the batch list after the run
    const char* message;
  };
  const std::string failing = dataPar("3 1", structure({kDNA}) + "\n" + structure({kDNA}) + "\n" +
                                                 structure({"STANDARD 1 0 100"}));
  const std::vector<Case> cases = {
      {"project file that cannot be written", dataPar("3 0", structure({kDNA})), {"-k", "1", "-d", "-s", "0"},
       "m/m_1_2.vlp", "m/m_1_1.vlp\n", "Unable to write the project file \"m/m_1_2.vlp\""},
      {"temporary directory that cannot be made", dataPar("3 0", structure({kDNA})),
       {"-k", "1", "-B", "1", "-d", "-s", "0"}, "m/garbage1", "", "for temporary files"},
      // Mixed types: no spectra.
      {"chromosome whose states leave 16 bits", failing, {"-k", "1", "-B", "3", "-c", "3"}, nullptr, "",
       "leaves the range of allelic states"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("m.par", c.par);
    if (c.blocked) {
      fs::create_directories(dir.path() / "m");
      if (fs::path(c.blocked).extension() == ".vlp") {
        fs::create_symlink("/dev/full", dir.path() / c.blocked);  // every write fails: no space left
      } else {
        dir.write(c.blocked, "a file where a directory must go\n");
      }
    }
    const auto args = with({"-i", "m.par", "-n", "3", "-r", "3", "-q"}, c.options);
    const RunResult r = runLorvane(dir.path(), args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Exiting program."), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("m/m_1.vlb"), c.listed);
    const int kept = std::string(c.listed).empty() ? 0 : 1;
    for (int k = 1; k <= 3; ++k) {
      const std::string name = "m/m_1_" + std::to_string(k) + ".vlp";
      EXPECT_EQ(fs::exists(fs::symlink_status(dir.path() / name)), k <= kept) << name;
    }
    std::vector<std::string> left = temporaries(dir.path());
    if (c.blocked && std::string(c.blocked) == "m/garbage1") left.erase(std::find(left.begin(), left.end(), "garbage1"));
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(r.out.find("Iteration"), std::string::npos);
  }
}

// A run that fails after its tree files were opened ends their trees block ("end;"), so they stay
// valid NEXUS with the trees of the data sets done and none of the data set that failed; a tree
// file that cannot be written fails the run where it is first written out (its block's head, at
// the run's set-up: the other file keeps no part of the block), said once with the file and the
// system's reason.
TEST(DataRuns, TreeFilesStayValidNexusWhenTheRunFails) {
  const struct {
    const char* what;
    const char* blocked;  // made a link to /dev/full before the run
    const char* message;
    int treesKept;        // trees of data set 1 left in the file that can be written
    const char* lastLine;  // of the file that can be written
  } cases[] = {
      {"project file of data set 2", "m/m_1_2.vlp",
       "Unable to write the project file \"m/m_1_2.vlp\": No space left on device\n", 3, "end;"},
      {"true-tree file", "m/m_1_true_trees.trees",
       "Unable to write the true tree file \"m/m_1_true_trees.trees\": No space left on device. Exiting program.\n", 0,
       "#NEXUS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("m.par", dataPar("3 0", structure({kDNA})));
    fs::create_directories(dir.path() / "m");
    fs::create_symlink("/dev/full", dir.path() / c.blocked);
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "3", "-r", "3", "-q", "-T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, c.message), 1) << r.err;
    EXPECT_EQ(count(r.err, "Unable to write"), 1) << r.err;
    EXPECT_EQ(count(r.err, "Exiting program."), 1) << r.err;
    const auto mut = lines(dir.read("m/m_1_mut_trees.trees"));
    ASSERT_FALSE(mut.empty());
    EXPECT_EQ(mut.front(), "#NEXUS");
    EXPECT_EQ(mut.back(), c.lastLine);
    EXPECT_EQ(count(dir.read("m/m_1_mut_trees.trees"), "\ttree NumMut_tree_1_"), c.treesKept);
    EXPECT_EQ(count(dir.read("m/m_1_mut_trees.trees"), "\ttree NumMut_tree_2_"), 0);
  }
}

// -T: one tree per chromosome in each file, named after the data set and numbered through the
// run in chromosome order; a second run of a template opens a new trees block whose numbers start
// again at 1, in the same files.
TEST(DataRuns, TreeFilesNameAndNumberEveryTree) {
  {
    TempDir dir;
    dir.write("m.par", dataPar("3 0", structure({kDNA})));
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-n", "2", "-r", "3", "-q", "-T", "-c", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* kind : {"true", "mut"}) {
      const auto text = lines(dir.read(std::string("m/m_1_") + kind + "_trees.trees"));
      ASSERT_EQ(text.size(), 10u);
      EXPECT_EQ(text[0], "#NEXUS");
      EXPECT_EQ(text[1], "begin trees;  [Treefile generated by lorvane.exe (Odile Vantrell)]");
      EXPECT_EQ(text[2], "");
      const std::string prefix = std::string("\ttree ") + (kind[0] == 't' ? "NumGen" : "NumMut") + "_tree_";
      for (int t = 1; t <= 6; ++t) {
        const std::string name = prefix + std::to_string((t + 2) / 3) + "_" + std::to_string(t) + "_pos_0 = [&U] (";
        EXPECT_EQ(text[2 + t].rfind(name, 0), 0u) << text[2 + t];
        EXPECT_EQ(text[2 + t].back(), ';');
      }
      EXPECT_EQ(text[9], "end;");
    }
  }
  {
    TempDir dir;
    for (const char* name : {"two_demes_split.tpl", "two_demes_split.def"}) {
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / name);
    }
    const RunResult r =
        runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-f", "two_demes_split.def", "-n", "2", "-r", "3", "-q", "-T"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = dir.read("two_demes_split/two_demes_split_1_true_trees.trees");
    EXPECT_EQ(count(text, "#NEXUS"), 1);
    EXPECT_EQ(count(text, "begin trees;"), 3);
    EXPECT_EQ(count(text, "end;\n"), 3);
    EXPECT_EQ(count(text, "\ttree NumGen_tree_1_1_pos_0 = [&U] "), 3);
    EXPECT_EQ(count(text, "\ttree NumGen_tree_2_2_pos_0 = [&U] "), 3);
    EXPECT_FALSE(dir.exists("two_demes_split/two_demes_split_2_true_trees.trees"));
  }
}

// With -j every replicate's spectra go to a directory of their own, numbered over the whole
// process: the second run of a template does not write into the first run's directories, and the
// files written after them land in the run's directory as before.
TEST(DataRuns, ReplicateDirectoriesAreNumberedOverTheProcess) {
  TempDir dir;
  for (const char* name : {"two_demes_split.tpl", "two_demes_split.def"}) {
    fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / name, dir.path() / name);
  }
  const RunResult r = runLorvane(dir.path(), {"-t", "two_demes_split.tpl", "-f", "two_demes_split.def", "-n", "2",
                                              "-r", "3", "-q", "-j", "-d", "-s", "0", "-b", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path out = dir.path() / "two_demes_split";
  // 3 runs x 2 data sets x 2 replicates.
  for (int k = 1; k <= 12; ++k) {
    const fs::path job = out / ("two_demes_split_" + std::to_string(k));
    ASSERT_TRUE(fs::is_directory(job)) << job;
    const auto spectrum = lines(dir.read("two_demes_split/two_demes_split_" + std::to_string(k) + "/two_demes_split_DAFpop0.obs"));
    ASSERT_FALSE(spectrum.empty()) << k;
    EXPECT_EQ(spectrum[0], " 1 observations") << k;
  }
  EXPECT_FALSE(fs::exists(out / "two_demes_split_13"));
  EXPECT_TRUE(fs::exists(out / "two_demes_split.lhoodObs"));
  for (int run = 1; run <= 3; ++run) EXPECT_TRUE(fs::exists(out / ("two_demes_split_" + std::to_string(run) + "_2.vlp")));
  EXPECT_TRUE(temporaries(dir.path()).empty());
}

// The note of the spectrum files counts every site holding mutations that the spectra leave out,
// with and without the cut of -s: the minor-allele spectrum and its note hold every simulated site
// but those beyond the cut;
// the derived-allele spectrum, its note and the sites where mutations restored the ancestral allele
// in every copy (column 4 of the site counts) hold them too. DNA at 4Nu = 0.8 per site gives many
// sites of several mutations: more than two alleles, no ancestral allele left, or only it.
TEST(DataRuns, DiscardedSitesNoteCountsEverySiteTheSpectraLeaveOut) {
  const std::string par = "// one deme\n1\n// size\n10000\n// sample\n20\n// growth\n0\n// matrices\n0\n// events\n0\n"
                          "// chromosomes\n1 0\n" + structure({"DNA 1000 0 2e-5 0.33"}) + "\n";
  // The note's count on the label line (0 without a note) and the sum of the first observation.
  struct FirstObservation {
    long note = 0;
    double sum = 0;
  };
  auto firstObservation = [](const std::string& text) {
    const std::vector<std::string> rows = lines(text);
    FirstObservation o;
    if (rows.size() < 3) return o;
    const auto open = rows[1].find('(');
    if (open != std::string::npos) o.note = std::stol(rows[1].substr(open + 1));
    std::istringstream cells(rows[2]);
    for (double v; cells >> v;) o.sum += v;
    return o;
  };
  for (const char* cut : {"0", "60"}) {
    SCOPED_TRACE(std::string("-s ") + cut);
    TempDir dir;
    dir.write("m.par", par);
    ASSERT_EQ(runLorvane(dir.path(), {"-i", "m.par", "-n", "1", "-d", "-m", "-s", cut, "-r", "3", "-q"}).status, 0);
    std::istringstream counts(lines(dir.read("m/m_numPolymSites.obs")).at(1));
    long simulated = 0, mutated = 0, multi = 0, restored = 0, noAncestral = 0;
    counts >> simulated >> mutated >> multi >> restored >> noAncestral;
    ASSERT_EQ(simulated, 1000);
    ASSERT_GT(multi, 0);
    ASSERT_GT(noAncestral, 0);
    const FirstObservation minor = firstObservation(dir.read("m/m_MAFpop0.obs"));
    const FirstObservation derived = firstObservation(dir.read("m/m_DAFpop0.obs"));
    EXPECT_GT(minor.note, 0);
    // Every site is in a cell, in the note, or beyond the cap (left out of both).
    const long beyondCap = std::string(cut) == "0" ? 0 : std::max(0L, mutated - std::stol(cut));
    EXPECT_EQ(minor.sum + static_cast<double>(minor.note + beyondCap), static_cast<double>(simulated));
    EXPECT_GT(derived.note, minor.note);  // the sites without the ancestral allele too
    if (std::string(cut) == "0") {
      EXPECT_EQ(derived.sum + static_cast<double>(derived.note + restored), static_cast<double>(simulated));
    }
  }
}
