// -s N (N > 0): at most N DNA sites in the project files and the spectra, through the built
// program. Every marker of another type is written, the comment block lists the positions the
// lines hold, the spectra count the first N sites and keep in cell 0 only the sites without a
// mutation, and bootstrap replicates resample the sites their data set's spectrum counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

using lorvane_test::RunResult;
using lorvane_test::lines;
using lorvane_test::runLorvane;
using lorvane_test::TempDir;
using lorvane_test::dataPar;
using lorvane_test::joined;
using lorvane_test::structure;
using lorvane_test::with;

namespace fs = std::filesystem;

namespace {

// Numbers of blank-separated fields after a data line's label and frequency (a line of the
// second copy of an individual with -g starts with two tabs and has no label).
int fieldsOf(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  int n = 0;
  while (in >> token) ++n;
  return n - 2;
}

bool isDataLine(const std::string& line) {
  return !line.empty() && line[0] >= '1' && line[0] <= '9' && line.find('_') != std::string::npos &&
         line.find('\t') != std::string::npos;
}

// The positions the comment block lists ("# m polymorphic positions on chromosome c" and the
// list after it), summed over the chromosomes; -1 when the block lists none of them wrongly.
int listedPositions(const std::vector<std::string>& file) {
  int total = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const std::string& l = file[i];
    if (l.find(" polymorphic positions on chromosome ") == std::string::npos) continue;
    const int m = std::stoi(l.substr(2));
    if (m > 0) {
      if (i + 1 >= file.size()) return -1;
      int commas = 0;
      for (char ch : file[i + 1]) commas += ch == ',';
      if (commas + 1 != m) return -1;
    }
    total += m;
  }
  return total;
}

}  // namespace

// The example of every data type (30 DNA sites, 3 microsatellites, then 4 SNPs and 2 standard
// loci): under every cap, in memory and in temporary files, the fields of every line are the
// positions its comment block lists, the markers of the other types all among them; with -S every
// line holds the 39 markers.
TEST(SiteCap, EveryLineHoldsThePositionsItsCommentBlockLists) {
  for (const char* cap : {"1", "3", "10", "0"}) {
    for (const char* keep : {"100000", "4"}) {
      SCOPED_TRACE(std::string("-s ") + cap + " -k " + keep);
      TempDir dir;
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_all_types.par", dir.path() / "t.par");
      const RunResult r = runLorvane(dir.path(), {"-i", "t.par", "-n", "1", "-r", "2", "-s", cap, "-k", keep, "-q"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<std::string> file = lines(dir.read("t/t_1_1.vlp"));
      const int listed = listedPositions(file);
      ASSERT_GT(listed, 0);
      int dataLines = 0;
      for (const std::string& l : file) {
        if (!isDataLine(l)) continue;
        ++dataLines;
        EXPECT_EQ(fieldsOf(l), listed) << l;
      }
      EXPECT_EQ(dataLines, 6);
      // The 3 microsatellites, 4 SNPs and 2 standard loci are there whatever the cap.
      if (std::string(cap) != "0") {
        EXPECT_LE(listed, std::stoi(cap) + 9);
      }
      EXPECT_NE(dir.read("t/t_1_1.vlp").find(" 5"), std::string::npos) << "microsatellites written";

      TempDir every;
      fs::copy_file(fs::path(LORVANE_EXAMPLES_DIR) / "two_demes_all_types.par", every.path() / "t.par");
      const RunResult s = runLorvane(every.path(), {"-i", "t.par", "-n", "1", "-r", "2", "-s", cap, "-k", keep, "-S", "-q"});
      ASSERT_EQ(s.status, 0) << s.err;
      for (const std::string& l : lines(every.read("t/t_1_1.vlp"))) {
        if (isDataLine(l)) {
          EXPECT_EQ(fieldsOf(l), 39) << l;
        }
      }
    }
  }
}

// Three demes sampling 3, 3 and 2 copies, one DNA chromosome of 10000 sites, -s 1 -b 1: the
// replicate resamples the one site the data set's spectrum counts, so its likelihood under that
// spectrum is finite for every seed.
TEST(SiteCap, BootstrapReplicatesOfACappedDataSetHaveFiniteLikelihoods) {
  const std::string par =
      "// three demes\n3\n// sizes\n10000\n10000\n10000\n// samples\n3\n3\n2\n// growth\n0\n0\n0\n// matrices\n0\n"
      "// events\n2\n1000 1 0 1 1 0 0\n2000 2 0 1 1 0 0\n// chromosomes\n1 0\n// structure\n1\n// blocks\n"
      "DNA 10000 0 1e-7 0.33\n";
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    dir.write("three.par", par);
    const RunResult r = runLorvane(dir.path(), {"-i", "three.par", "-n", "1", "-d", "-s", "1", "-b", "1", "-x", "-q",
                                                "-r", std::to_string(seed)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> table = lines(dir.read("three/three.lhoodObs"));
    ASSERT_EQ(table.size(), 2u);
    std::istringstream row(table[1]);
    std::string sims, obs, data, replicate;
    row >> sims >> obs >> data >> replicate;
    EXPECT_TRUE(std::isfinite(std::stod(data))) << table[1];
    EXPECT_TRUE(std::isfinite(std::stod(replicate))) << table[1];
  }
}

namespace {

// ---- A slow reference: the spectra counted from the project files ----

// What a project file holds: its site totals and, per sampled deme (in file order), the states of
// every gene copy at the sites its lines hold, one digit per site (DNA written as SNPs with -s).
struct ProjectData {
  long polymorphic = -1;  // "#Total number of polymorphic sites"
  long ascertained = -1;  // "#Number of polym. sites meeting ascertainment criterion"
  std::vector<std::vector<std::string>> demes;
};

ProjectData readProject(const std::string& text) {
  ProjectData p;
  auto numberAfter = [](const std::string& line, const std::string& head, long& value) {
    if (line.rfind(head, 0) == 0) value = std::stol(line.substr(head.size()));
  };
  int lastDeme = -1;
  for (const std::string& line : lines(text)) {
    numberAfter(line, "#Total number of polymorphic sites: ", p.polymorphic);
    numberAfter(line, "#Number of polym. sites meeting ascertainment criterion: ", p.ascertained);
    if (!isDataLine(line)) continue;
    const int deme = std::stoi(line.substr(0, line.find('_')));
    if (deme != lastDeme) p.demes.emplace_back();
    lastDeme = deme;
    std::string states;
    for (char ch : line.substr(line.find('\t', line.find('\t') + 1) + 1)) {
      if (ch >= '0' && ch <= '9') states += ch;
    }
    p.demes.back().push_back(states);
  }
  return p;
}

// The states of one site: per deme, the number of copies in each state 0..3.
using SiteStates = std::vector<std::array<int, 4>>;

// The first `numSites` sites the lines hold (all of them for 0).
std::vector<SiteStates> sitesOf(const ProjectData& p, std::size_t numSites) {
  std::size_t held = p.demes.at(0).at(0).size();
  if (numSites > 0 && numSites < held) held = numSites;
  std::vector<SiteStates> sites(held, SiteStates(p.demes.size(), std::array<int, 4>{0, 0, 0, 0}));
  for (std::size_t d = 0; d < p.demes.size(); ++d) {
    for (const std::string& copy : p.demes[d]) {
      for (std::size_t k = 0; k < held; ++k) ++sites[k][d][static_cast<std::size_t>(copy.at(k) - '0')];
    }
  }
  return sites;
}

// How a site enters the spectra, from its states over the whole sample.
struct SiteKind {
  std::array<int, 4> total{0, 0, 0, 0};
  int alleles = 0;
  int minor = -1;  // rarest state present, the lower one on ties
  bool half = false;

  explicit SiteKind(const SiteStates& s) {
    for (const auto& deme : s)
      for (int a = 0; a < 4; ++a) total[a] += deme[a];
    int n = 0;
    for (int a = 0; a < 4; ++a) {
      n += total[a];
      if (total[a] == 0) continue;
      ++alleles;
      if (minor < 0 || total[a] < total[minor]) minor = a;
    }
    half = alleles == 2 && 2 * total[minor] == n;
  }
  bool multiAllelic() const { return alleles >= 3; }
  bool inDerived() const { return !multiAllelic() && total[0] > 0 && alleles > 1; }
  bool inMinor() const { return !multiAllelic(); }
};

int sizeOf(const SiteStates& s, std::size_t d) { return s[d][0] + s[d][1] + s[d][2] + s[d][3]; }

// Per deme d (or every copy pooled for d < 0), cells 0..n; cell 0 starts at `cell0`.
std::vector<double> oneDeme(const std::vector<SiteStates>& sites, int d, bool minor, double cell0) {
  auto countOf = [d](const SiteStates& s, int a) {
    if (d >= 0) return s[static_cast<std::size_t>(d)][static_cast<std::size_t>(a)];
    int c = 0;
    for (const auto& deme : s) c += deme[static_cast<std::size_t>(a)];
    return c;
  };
  int n = 0;
  for (std::size_t e = 0; e < sites.at(0).size(); ++e) {
    if (d < 0 || static_cast<int>(e) == d) n += sizeOf(sites[0], e);
  }
  std::vector<double> cells(static_cast<std::size_t>(n) + 1, 0.0);
  cells[0] = cell0;
  for (const SiteStates& s : sites) {
    const SiteKind kind(s);
    if (!minor && kind.inDerived()) cells[static_cast<std::size_t>(n - countOf(s, 0))] += 1;
    if (!minor || !kind.inMinor()) continue;
    const int c = countOf(s, kind.minor);
    if (kind.alleles == 1) {
      cells[0] += 1;
    } else if (kind.half) {
      cells[static_cast<std::size_t>(c)] += 0.5;
      cells[static_cast<std::size_t>(n - c)] += 0.5;
    } else {
      cells[static_cast<std::size_t>(c)] += 1;
    }
  }
  return cells;
}

// Demes i > j: rows count in deme i, columns in deme j, flattened row by row.
std::vector<double> pairOf(const std::vector<SiteStates>& sites, std::size_t i, std::size_t j, bool minor,
                           double cell0) {
  const int ni = sizeOf(sites.at(0), i);
  const int nj = sizeOf(sites.at(0), j);
  std::vector<double> cells(static_cast<std::size_t>((ni + 1) * (nj + 1)), 0.0);
  auto at = [&](int a, int b) -> double& { return cells[static_cast<std::size_t>(a * (nj + 1) + b)]; };
  at(0, 0) = cell0;
  for (const SiteStates& s : sites) {
    const SiteKind kind(s);
    if (!minor && kind.inDerived()) at(ni - s[i][0], nj - s[j][0]) += 1;
    if (!minor || !kind.inMinor()) continue;
    const std::size_t m = static_cast<std::size_t>(kind.minor);
    if (kind.alleles == 1) {
      at(0, 0) += 1;
    } else if (kind.half) {
      at(s[i][0], s[j][0]) += 0.5;
      at(ni - s[i][0], nj - s[j][0]) += 0.5;
    } else {
      at(s[i][m], s[j][m]) += 1;
    }
  }
  return cells;
}

// Every deme's count, deme 0 slowest.
std::vector<double> multiOf(const std::vector<SiteStates>& sites, bool minor, double cell0) {
  const std::size_t numDemes = sites.at(0).size();
  std::size_t numCells = 1;
  for (std::size_t d = 0; d < numDemes; ++d) numCells *= static_cast<std::size_t>(sizeOf(sites[0], d) + 1);
  std::vector<double> cells(numCells, 0.0);
  cells[0] = cell0;
  auto index = [&](const SiteStates& s, auto countIn) {
    std::size_t k = 0;
    for (std::size_t d = 0; d < numDemes; ++d) k = k * static_cast<std::size_t>(sizeOf(s, d) + 1) + countIn(d);
    return k;
  };
  for (const SiteStates& s : sites) {
    const SiteKind kind(s);
    if (!minor && kind.inDerived()) {
      cells[index(s, [&](std::size_t d) { return static_cast<std::size_t>(sizeOf(s, d) - s[d][0]); })] += 1;
    }
    if (!minor || !kind.inMinor() || kind.alleles == 1) continue;
    const std::size_t m = static_cast<std::size_t>(kind.minor);
    const double share = kind.half ? 0.5 : 1.0;
    cells[index(s, [&](std::size_t d) { return static_cast<std::size_t>(s[d][m]); })] += share;
    if (kind.half) {
      cells[index(s, [&](std::size_t d) { return static_cast<std::size_t>(sizeOf(s, d) - s[d][m]); })] += share;
    }
  }
  return cells;
}

// Sites of the first ones that the spectra of one allele kind leave out (the note's count).
long discardedOf(const std::vector<SiteStates>& sites, bool minor) {
  long n = 0;
  for (const SiteStates& s : sites) {
    const SiteKind kind(s);
    n += kind.multiAllelic() || (!minor && kind.total[0] == 0);
  }
  return n;
}

// ---- The spectrum files ----

std::vector<double> numbersOf(const std::string& line, bool labelled) {
  std::istringstream in(line);
  std::string token;
  if (labelled) in >> token;
  std::vector<double> v;
  while (in >> token) v.push_back(token == "nan" ? std::nan("") : std::stod(token));
  return v;
}

// Observation `obs` of a spectrum file of `rows` lines per observation after `headerLines` lines
// (labelled rows for a pair file), its cells flattened row by row.
std::vector<double> observationOf(const std::string& text, std::size_t obs, std::size_t rows, std::size_t headerLines,
                                  bool labelled) {
  const std::vector<std::string> all = lines(text);
  std::vector<double> cells;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t at = headerLines + obs * rows + r;
    if (at >= all.size()) return {};
    const std::vector<double> row = numbersOf(all[at], labelled);
    cells.insert(cells.end(), row.begin(), row.end());
  }
  return cells;
}

// The count in the note of a label line, "(19 sites with multiple mutations were discarded)"; 0
// without it.
long noteOf(const std::string& line) {
  const std::size_t open = line.find('(');
  return open == std::string::npos ? 0 : std::stol(line.substr(open + 1));
}

enum Layout { kPerDeme = 1, kPair = 2, kMulti = 4, kPooled = 8 };

struct CapCase {
  const char* what;
  std::string par;
  std::vector<std::string> options;  // besides -i m.par -q -r
  int numSims;
  int cap;
  int layouts;
  bool ascertained;
};

std::string oneDemePar(const std::string& chromosomes, const std::string& block) {
  return "// one deme\n1\n// size\n10000\n// sample\n16\n// growth\n0\n// matrices\n0\n// events\n0\n"
         "// chromosomes\n" + chromosomes + "\n" + structure({block}) + "\n";
}

long simulatedSitesOf(const std::string& par) {
  // "// chromosomes" is followed by "C 0"; the one block line ends the file: "TYPE MARKERS ...".
  const std::vector<std::string> all = lines(par);
  long chromosomes = 0;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i] == "// chromosomes") chromosomes = std::stol(all[i + 1]);
  }
  std::istringstream block(all.back());
  std::string type;
  long markers = 0;
  block >> type >> markers;
  return chromosomes * markers;
}

}  // namespace

// Under -s N the spectra of every layout and allele kind count the first N polymorphic sites (the
// first N ascertained ones under SNP ascertainment) and leave the others out: cell 0 holds the
// sites simulated less the sites they were drawn from, the same as without the cap; every other
// cell and the note of discarded sites follow from the first N sites of the project file. The
// starting program put the sites beyond the cap in cell 0 (`before`).
TEST(SiteCap, SpectraCountTheFirstNSitesAndCellZeroTheSitesWithoutMutation) {
  const std::string snp = oneDemePar("2 0", "SNP 50 0 0 0");
  const std::string dna = oneDemePar("3 0", "DNA 5000 0 3e-6 0.33");
  const std::string twoDemes = dataPar("2 0", structure({"DNA 2000 0 6e-6 0.33"}));
  const std::vector<CapCase> cases = {
      {"SNP, one deme", snp, {"-d"}, 2, 5, kPerDeme, false},
      {"DNA, one deme", dna, {"-d", "-m"}, 2, 60, kPerDeme, false},
      {"DNA, one deme, temporary files", dna, {"-d", "-m", "-k", "4"}, 2, 60, kPerDeme, false},
      {"DNA, two demes, pairs and dadi", twoDemes, {"-d", "-m", "-D"}, 2, 60, kPerDeme | kPair, false},
      {"DNA, two demes, multidimensional", twoDemes, {"-d", "-m", "-u", "-D"}, 2, 60, kMulti, false},
      {"DNA, two demes, pooled", twoDemes, {"-d", "-m", "-P"}, 2, 60, kPooled, false},
      {"DNA, one deme, SNP ascertainment", dna, {"-d", "-m", "-a", "0", "-A", "4"}, 2, 60, kPerDeme, true},
  };
  long notes = 0;  // sites the notes report: the fixtures reach the sites left out
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("m.par", c.par);
    const std::vector<std::string> args =
        with({"-i", "m.par", "-q", "-r", "5", "-n", std::to_string(c.numSims), "-s", std::to_string(c.cap)}, c.options);
    const RunResult r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << joined(args) << r.err;
    const long simulated = simulatedSitesOf(c.par);
    const std::string sfx = c.ascertained ? "-asc4" : "";
    for (int s = 0; s < c.numSims; ++s) {
      SCOPED_TRACE("data set " + std::to_string(s + 1));
      const ProjectData project = readProject(dir.read("m/m_1_" + std::to_string(s + 1) + ".vlp"));
      ASSERT_GT(project.polymorphic, c.cap);
      const long candidates = c.ascertained ? project.ascertained : project.polymorphic;
      ASSERT_GT(candidates, c.cap);
      // With DNA the lines hold the first N sites (ascertained ones), with SNP data every site.
      const std::vector<SiteStates> sites = sitesOf(project, static_cast<std::size_t>(c.cap));
      ASSERT_EQ(sites.size(), static_cast<std::size_t>(c.cap));
      const double cell0 = static_cast<double>(simulated - candidates);
      const std::size_t numDemes = project.demes.size();
      for (const bool minor : {false, true}) {
        if (minor && std::find(c.options.begin(), c.options.end(), "-m") == c.options.end()) continue;
        const std::string kind = minor ? "MAF" : "DAF";
        if (c.layouts & kPerDeme) {
          for (std::size_t d = 0; d < numDemes; ++d) {
            const std::string text = dir.read("m/m_" + kind + "pop" + std::to_string(d) + sfx + ".obs");
            const std::vector<double> want = oneDeme(sites, static_cast<int>(d), minor, cell0);
            EXPECT_EQ(observationOf(text, static_cast<std::size_t>(s), 1, 2, false), want) << kind << d;
            // The label line, written with the first observation, carries its note.
            if (s == 0) {
              EXPECT_EQ(noteOf(lines(text).at(1)), discardedOf(sites, minor)) << kind << d;
              notes += noteOf(lines(text).at(1));
            }
          }
        }
        if (c.layouts & kPair) {
          const std::size_t ni = static_cast<std::size_t>(sizeOf(sites[0], 1));
          const std::string text = dir.read("m/m_joint" + kind + "pop1_0.obs");
          const std::vector<double> want = pairOf(sites, 1, 0, minor, cell0);
          EXPECT_EQ(observationOf(text, static_cast<std::size_t>(s), ni + 1, 2, true), want) << kind;
          // The dadi line: every cell but the first and the last, which are nan.
          const std::vector<std::string> dadiLines = lines(dir.read("m/m_joint" + kind + "pop1_0_dadi.obsSFS"));
          const std::vector<double> dadi = numbersOf(dadiLines.at(static_cast<std::size_t>(s)), false);
          ASSERT_EQ(dadi.size(), want.size());
          EXPECT_EQ(std::vector<double>(dadi.begin() + 1, dadi.end() - 1),
                    std::vector<double>(want.begin() + 1, want.end() - 1));
        }
        if (c.layouts & kMulti) {
          const std::string tag = minor ? "MSFS" : "DSFS";
          const std::vector<double> want = multiOf(sites, minor, cell0);
          EXPECT_EQ(observationOf(dir.read("m/m_" + tag + ".obs"), static_cast<std::size_t>(s), 1, 2, false), want)
              << tag;
          EXPECT_EQ(observationOf(dir.read("m/m_" + tag + "_dadi.obsSFS"), static_cast<std::size_t>(s), 1, 0, false),
                    want)
              << tag;
        }
        if (c.layouts & kPooled) {
          const std::string text = dir.read("m/m_pooled_" + kind + "pop0.obs");
          EXPECT_EQ(observationOf(text, static_cast<std::size_t>(s), 1, 2, false), oneDeme(sites, -1, minor, cell0))
              << kind;
        }
      }
      if (c.layouts & kPerDeme) {
        // The site counts: the sites simulated less the candidate sites are cell 0's count.
        const std::vector<std::string> countLines = lines(dir.read("m/m_numPolymSites" + sfx + ".obs"));
        const std::vector<double> counts = numbersOf(countLines.at(2 * static_cast<std::size_t>(s) + 1), false);
        ASSERT_EQ(counts.size(), 5u);
        EXPECT_EQ(counts[0], static_cast<double>(simulated));
        EXPECT_EQ(counts[1], static_cast<double>(candidates));
      }
    }
  }
  EXPECT_GT(notes, 0);
}

namespace {

// Log10 likelihood of observed one-deme counts o under the relative spectrum of counts r (a data
// set's own spectrum, the reference of its replicates): polymorphic cells k > 0 with a count of
// 1 or more score o_k log10(r_k / (R - r_0)); with the monomorphic cell (without -0) the sites
// are also scored as monomorphic or not, o_0 log10(r_0 / R) + (O - o_0) log10(1 - r_0 / R).
double oneDemeLikelihood(const std::vector<double>& o, const std::vector<double>& r, bool monomorphic) {
  double R = 0;
  double O = 0;
  for (double x : r) R += x;
  for (double x : o) O += x;
  double L = 0;
  for (std::size_t k = 1; k < o.size(); ++k) {
    if (o[k] < 1) continue;
    const double e = r[k] / (R - r[0]);
    L += o[k] * std::log10(e > 0 ? e : 1e-10);
  }
  if (monomorphic && o[0] > 0) L += o[0] * std::log10(r[0] / R) + (O - o[0]) * std::log10(1 - r[0] / R);
  return L;
}

}  // namespace

// One deme, two data sets of 3 x 5000 DNA sites and two bootstrap replicates each, -s 60: every
// replicate's cell 0 is its data set's, the sites simulated less the polymorphic ones (the
// derived-allele cell 0 of one deme holds nothing else); the likelihood table holds, for every
// observation, the likelihood of its counts under its data set's relative spectrum, with its
// monomorphic cell unless -0.
TEST(SiteCap, ReplicatesKeepCellZeroAndLikelihoodsFollowFromTheSpectra) {
  const std::string par = oneDemePar("3 0", "DNA 5000 0 3e-6 0.33");
  const int numSims = 2;
  const int numBoot = 2;
  for (const bool monomorphic : {true, false}) {
    SCOPED_TRACE(monomorphic ? "with cell 0" : "-0");
    TempDir dir;
    dir.write("m.par", par);
    std::vector<std::string> args = {"-i", "m.par", "-q", "-r", "5", "-n", std::to_string(numSims), "-s", "60",
                                     "-d", "-m", "-b", std::to_string(numBoot)};
    if (!monomorphic) args.push_back("-0");
    const RunResult r = runLorvane(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> table = lines(dir.read("m/m.lhoodObs"));
    ASSERT_EQ(table.size(), 2u);
    const std::vector<std::string> names = [&] {
      std::istringstream in(table[0]);
      std::vector<std::string> v;
      for (std::string t; in >> t;) v.push_back(t);
      return v;
    }();
    const std::vector<double> values = numbersOf(table[1], false);
    ASSERT_EQ(values.size(), names.size());
    auto column = [&](const std::string& name) {
      const auto at = std::find(names.begin(), names.end(), name);
      return at == names.end() ? std::nan("") : values[static_cast<std::size_t>(at - names.begin())];
    };
    for (const bool minor : {false, true}) {
      const std::string kind = minor ? "MAF" : "DAF";
      const std::string text = dir.read("m/m_" + kind + "pop0.obs");
      for (int s = 0; s < numSims; ++s) {
        const long polymorphic = readProject(dir.read("m/m_1_" + std::to_string(s + 1) + ".vlp")).polymorphic;
        ASSERT_GT(polymorphic, 60);
        const std::size_t first = static_cast<std::size_t>(s * (numBoot + 1));
        const std::vector<double> own = observationOf(text, first, 1, 2, false);
        ASSERT_EQ(own.size(), 17u);
        for (int b = 0; b <= numBoot; ++b) {
          SCOPED_TRACE(kind + " data set " + std::to_string(s + 1) + " replicate " + std::to_string(b));
          const std::vector<double> o = observationOf(text, first + static_cast<std::size_t>(b), 1, 2, false);
          ASSERT_EQ(o.size(), 17u);
          if (!minor) {
            EXPECT_EQ(o[0], 15000.0 - static_cast<double>(polymorphic));
          } else {
            EXPECT_GE(o[0], 15000.0 - static_cast<double>(polymorphic));
          }
          const double want = oneDemeLikelihood(o, own, monomorphic);
          EXPECT_NEAR(column(kind + "LHood_" + std::to_string(first + static_cast<std::size_t>(b) + 1)), want, 6e-6);
        }
      }
    }
  }
}

// Under SNP ascertainment the project file lists per chromosome the ascertained positions its
// lines hold; a chromosome whose ascertained sites all lie beyond -s 7 says so, and how many
// there are: the run without a cap (the same data set) lists them.
TEST(SiteCap, ProjectFileSaysWhenAChromosomesAscertainedSitesLieBeyondTheCap) {
  const std::string par = oneDemePar("3 0", "DNA 5000 0 3e-6 0.33");
  // Per chromosome, the line after "#Ascertained polymorphic positions on chromosome c".
  auto ascertainedLines = [](const std::string& text) {
    std::vector<std::string> found;
    const std::vector<std::string> all = lines(text);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      if (all[i].rfind("#Ascertained polymorphic positions on chromosome ", 0) == 0) found.push_back(all[i + 1]);
    }
    return found;
  };
  std::vector<std::vector<std::string>> runs;
  for (const char* cap : {"0", "7"}) {
    TempDir dir;
    dir.write("m.par", par);
    const RunResult r = runLorvane(dir.path(), {"-i", "m.par", "-q", "-r", "5", "-n", "1", "-s", cap, "-a", "0",
                                                "-A", "4", "-d"});
    ASSERT_EQ(r.status, 0) << r.err;
    runs.push_back(ascertainedLines(dir.read("m/m_1_1.vlp")));
    ASSERT_EQ(runs.back().size(), 3u);
  }
  const std::vector<std::string>& all = runs[0];
  const std::vector<std::string>& capped = runs[1];
  // Chromosome 1 holds more than 7 ascertained sites: its first 7 are written.
  ASSERT_GT(std::count(all[0].begin(), all[0].end(), ','), 7);
  EXPECT_EQ(std::count(capped[0].begin(), capped[0].end(), ','), 6) << capped[0];
  EXPECT_EQ(all[0].rfind(capped[0], 0), 0u) << capped[0];
  for (std::size_t c = 1; c < 3; ++c) {
    ASSERT_NE(all[c], "#No ascertained polym. sites");
    const long count = std::count(all[c].begin(), all[c].end(), ',') + 1;
    EXPECT_EQ(capped[c], count == 1 ? "#The ascertained polym. site of this chromosome lies beyond the -s cap: it is "
                                      "not written"
                                    : "#The " + std::to_string(count) +
                                          " ascertained polym. sites of this chromosome lie beyond the -s cap: none "
                                          "is written");
  }
}
