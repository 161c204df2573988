#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "stats/TObsAFS.h"
#include "tests/support/quietConsole.h"
#include "tests/support/sfsTestModel.h"

namespace {

double lg(double x) { return std::log10(x); }

// One-deme spectrum with the given cells (relative values for an expectation, counts otherwise).
AFS oneDeme(const std::vector<double>& cells) {
  AFS s(false);
  s.createArrays({static_cast<int>(cells.size()) - 1});
  s.popAFS(0) = cells;
  return s;
}

AFS expectedOneDeme(const std::vector<double>& cells) {
  AFS e = oneDeme(cells);
  e.absoluteValues = false;
  e.numSims = 1;
  return e;
}

}  // namespace

// Likelihood columns of the observed data sets: names in header mode, values fixed with 5
// decimals, the table stream's own format untouched, minus infinity printed as such.
TEST(TDemeCollection_likelihoods, ColumnsOfEveryObservedDataSet) {
  const QuietConsole quiet;
  const TSpectrumSwitches sw{false, 1.0};
  TExpectedSFS spectra;
  spectra.MAF = std::make_unique<AFS>(expectedOneDeme({0, 0.75, 0.25}));
  spectra.DAF = std::make_unique<AFS>(expectedOneDeme({0, 1.0, 0}));
  TDemeCollection coll;
  coll.expSFS = &spectra;
  TObsAFS obs;
  obs.MAF = {oneDeme({0, 3, 1}), oneDeme({0, 1, 0})};
  obs.DAF = {oneDeme({0, 0, 2})};

  std::ostringstream header;
  EXPECT_EQ(coll.computeLHoodsFromAFS(header, 1, &obs, sw), 0.0);
  EXPECT_EQ(header.str(), "\tMAFLHood_1\tMAFLHood_2\tDAFLHood_1");

  std::ostringstream values;
  values << 1.5;
  const double last = coll.computeLHoodsFromAFS(values, 0, &obs, sw);
  values << " " << 0.25;
  auto fixed5 = [](double x) {
    std::ostringstream out;
    out << std::fixed;
    out.precision(5);
    out << x;
    return out.str();
  };
  // The derived observation falls on an empty expected cell: 2 x log10(1e-10).
  EXPECT_EQ(values.str(), "1.5\t" + fixed5(3 * lg(0.75) + lg(0.25)) + "\t" + fixed5(lg(0.75)) + "\t-20.00000 0.25");
  EXPECT_DOUBLE_EQ(last, -20.0);
}

// A likelihood that is not a finite number is never written: the columns stay empty, the result
// is NaN and the message names the data set and why. Every data set is scored before any column
// is written, so a bad second data set leaves no first column either.
TEST(TDemeCollection_likelihoods, LikelihoodThatIsNotFiniteIsNeverWritten) {
  const QuietConsole quiet;
  const TSpectrumSwitches sw{true, 1.0};
  struct Case {
    const char* what;
    std::vector<double> expected;
    long double treeLength;
    std::vector<double> second;  // counts of the second data set
    int bad;                     // the data set named
    std::string why;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // A mean tree length of 2 CT units with mutation rate 0.5 leaves no site monomorphic.
      {"monomorphic sites of probability 0", {0, 0.75, 0.25}, 2.0L, {50, 3, 1}, 2,
       "no site is expected to be monomorphic (the mean tree length times the mutation rate is too large), yet "
       "the data set holds monomorphic sites"},
      {"expected spectrum not finite", {0, inf, 0.25}, 1e-9L, {0, 3, 1}, 1,
       "the expected spectrum is not a finite number (its tree lengths overflow: check the deme sizes, growth "
       "rates and event times)"},
      {"counts whose sum overflows", {0, 0.75, 0.25}, 1e-9L, {1e308, 1e308, 1}, 2,
       "the observed counts add up to more than a double can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TExpectedSFS spectra;
    spectra.DAF = std::make_unique<AFS>(expectedOneDeme(c.expected));
    spectra.DAF->totTreeLength = c.treeLength;
    spectra.DAF->mutRate = 0.5;
    TDemeCollection coll;
    coll.expSFS = &spectra;
    TObsAFS obs;
    obs.DAF = {oneDeme({0, 3, 1}), oneDeme(c.second)};
    std::ostringstream row;
    testing::internal::CaptureStderr();
    const double result = coll.computeLHoodsFromAFS(row, 0, &obs, sw);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(row.str(), "");
    const std::string named = "The log-likelihood of observed data set DAFLHood_" + std::to_string(c.bad) + " is ";
    EXPECT_EQ(err.rfind(named, 0), 0u) << err;
    EXPECT_NE(err.find(", not a finite number: " + c.why + "\n"), std::string::npos) << err;
  }
}
