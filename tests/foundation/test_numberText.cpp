#include "foundation/numberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fixed(double value, int decimals) {
  std::vector<char> text(fixedTextRoom(decimals) + 1);
  return std::string(text.data(), writeFixed(text.data(), value, decimals));
}

std::string printfFixed(double value, int decimals) {
  char text[400];  // the largest double with 12 decimals takes 323 characters
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double fromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The text is printf's "%.*f", for every kind of double: random bit patterns (subnormals,
// infinities, NaNs of both signs, huge values), branch lengths of every scale, exact binary ties
// (0.015625 at 5 decimals is 1562.5 units of the last digit: printf rounds to the even digit),
// the doubles next to the decimal ties (0.000005 is not one: the double below or above decides),
// both sides of the limit where the exact integer path hands over to std::to_chars, and negative
// values that round to zero ("-0.00000" as printf writes them).
TEST(numberText, FixedIsPrintfForEveryKindOfDouble) {
  std::mt19937_64 random(20240613);
  std::exponential_distribution<double> lengths(1.0 / 2000.0);
  std::uniform_int_distribution<int> anyDecimals(0, 12);
  const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  long checked = 0;
  auto check = [&](double value, int decimals) {
    ++checked;
    const std::string expected = printfFixed(value, decimals);
    const std::string text = fixed(value, decimals);
    if (text != expected) {
      ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << text << ", printf "
                    << expected;
      return false;
    }
    return true;
  };
  const double special[] = {0.0, -0.0, 0.000005, -0.000005, 0.0000049999, 0.015625, 0.046875, 1.5, 2.5, -2.5,
                            1e-300, -1e-300, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, DBL_MAX, -DBL_MAX, HUGE_VAL, -HUGE_VAL,
                            std::nan(""), -std::nan(""), 4503599627370496.0, 9007199254740993.0, 1e13, 1e18, 0.5e-5,
                            123456789.123455, 99999.999995, 0.999995, 9.999995};
  for (int decimals = 0; decimals <= 12; ++decimals) {
    for (double value : special) check(value, decimals);
  }
  bool ok = true;
  for (long i = 0; i < 400000 && ok; ++i) {
    const int decimals = i % 4 == 0 ? anyDecimals(random) : 5;
    const double scale = decimals <= 9 ? powers[decimals] : 1e9;
    double value = 0.0;
    switch (i % 8) {
      case 0:  // any bit pattern
        value = fromBits(random());
        break;
      case 1:  // branch lengths, and their products with small rates
        value = lengths(random) * (i % 3 == 0 ? 1e-8 : 1.0);
        break;
      case 2: {  // exact binary fractions: ties at the last digit among them
        const std::uint64_t units = random() % (std::uint64_t{1} << 30);
        value = std::ldexp(static_cast<double>(units), -static_cast<int>(random() % 40));
        break;
      }
      case 3: {  // the doubles nearest to a decimal tie, and their neighbours
        const double tie = (static_cast<double>(random() % 100000000) + 0.5) / scale;
        const int step = static_cast<int>(random() % 3) - 1;
        value = step == 0 ? tie : std::nextafter(tie, step > 0 ? HUGE_VAL : -HUGE_VAL);
        break;
      }
      case 4: {  // around the hand-over to std::to_chars
        const double limit = 1e18 / scale;
        value = limit * (1.0 + (static_cast<double>(random() % 2001) - 1000.0) * 1e-15);
        break;
      }
      case 5:  // negative values, some rounding to zero
        value = -lengths(random) * (i % 2 == 0 ? 1e-9 : 1.0);
        break;
      case 6:  // any magnitude
        value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 200) - 150);
        break;
      default:  // whole numbers and halves
        value = static_cast<double>(random() % 1000000) / 2.0;
        break;
    }
    ok = check(value, decimals);
  }
  EXPECT_GT(checked, 400000);
}

// The tree files of earlier versions had their branch lengths from a stream in fixed notation with
// 5 decimals: the same text.
TEST(numberText, FixedIsWhatAStreamWritesWithFiveDecimals) {
  std::mt19937_64 random(7);
  std::exponential_distribution<double> lengths(1.0 / 5000.0);
  std::ostringstream stream;
  stream << std::fixed << std::setprecision(5);
  for (int i = 0; i < 20000; ++i) {
    const double value = i % 2 ? lengths(random) : std::ldexp(static_cast<double>(random() % 4096), -12);
    stream.str(std::string());
    stream << value;
    ASSERT_EQ(fixed(value, 5), stream.str()) << std::hexfloat << value;
  }
}

TEST(numberText, IntegerIsPrintfsDecimal) {
  std::mt19937_64 random(3);
  const long special[] = {0, 1, -1, 9, 10, 99, 100, LONG_MAX, LONG_MIN, LONG_MIN + 1, 1000000000000000000L};
  std::vector<long> values(std::begin(special), std::end(special));
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<long>(random() >> (random() % 64)) * (i % 2 ? 1 : -1));
  for (long value : values) {
    char text[integerTextRoom];
    char expected[32];
    std::snprintf(expected, sizeof expected, "%ld", value);
    EXPECT_EQ(std::string(text, writeInteger(text, value)), expected);
  }
}

// The general notation is printf's "%.*g" (the spectra's relative cells are written with "%g"):
// frequencies of every scale, values whose rounding moves them to the next power of ten
// (9.9999995 is "10"), ties, and the limits where the text turns to exponents.
TEST(numberText, GeneralIsPrintfsG) {
  std::mt19937_64 random(11);
  std::exponential_distribution<double> frequencies(50.0);
  const double special[] = {0.0, -0.0, 1.0, 0.5, 9.9999995, 99999.95, 999999.5, 1e6, 1e-4, 9.99995e-5, 0.0001,
                            123456.5, 1e-300, DBL_MAX, DBL_TRUE_MIN, -2.5e-7, 1e21};
  auto check = [](double value, int precision) {
    char text[64];
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.*g", precision, value);
    return std::string(text, writeGeneral(text, value, precision)) == expected;
  };
  for (int precision = 1; precision <= 17; ++precision) {
    for (double value : special) {
      EXPECT_TRUE(check(value, precision)) << std::hexfloat << value << " %." << precision << "g";
    }
  }
  for (long i = 0; i < 300000; ++i) {
    double value = 0.0;
    switch (i % 4) {
      case 0:
        value = frequencies(random);
        break;
      case 1:
        value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 160) - 120);
        break;
      case 2:  // near the rounding of 6 significant digits
        value = (static_cast<double>(random() % 1000000) + 0.5) * std::pow(10.0, static_cast<int>(random() % 20) - 12);
        break;
      default:
        value = fromBits(random());
        if (!std::isfinite(value)) continue;
        break;
    }
    const int precision = i % 5 == 0 ? static_cast<int>(random() % 17) + 1 : 6;
    ASSERT_TRUE(check(value, precision)) << std::hexfloat << value << " %." << precision << "g";
  }
}
