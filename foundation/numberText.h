#pragma once

// Numbers written as text straight into a character buffer, for the writers of large files: no
// stream, no locale, no allocation. The text is the one printf gives in the "C" locale: "%.*f"
// for writeFixed (correctly rounded, an exact tie to the even last digit, a sign on every negative
// value including -0 and the values that round to 0, "inf" and "nan" as printf spells them) and
// "%ld" for writeInteger, "%.*g" for writeGeneral.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Characters writeFixed may write with `decimals` decimals: a sign, the 309 digits of the largest
// double, the point and the decimals.
constexpr std::size_t fixedTextRoom(int decimals) {
  return 311 + static_cast<std::size_t>(decimals > 0 ? decimals : 0);
}
// Characters writeInteger may write: a sign and 19 digits.
constexpr std::size_t integerTextRoom = 20;

// value in fixed notation with `decimals` decimals (0 or more), at first; returns the end of the
// text. Needs fixedTextRoom(decimals) characters of room.
char* writeFixedSlow(char* first, double value, int decimals);

inline char* writeFixed(char* first, double value, int decimals) {
  static constexpr std::uint64_t powers[] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  // Exact in integers below 10^18 / 10^decimals: value = mantissa x 2^(exponent - 1075), times
  // 10^decimals in 128 bits, then rounded to an integer at the binary point. Infinities, NaNs,
  // larger values and more decimals go the general way.
  if (decimals < 0 || decimals > 9 || exponent == 0x7ff) return writeFixedSlow(first, value, decimals);
  const std::uint64_t scale = powers[decimals];
  if ((value < 0 ? -value : value) >= 1e18 / static_cast<double>(scale)) return writeFixedSlow(first, value, decimals);
  if (bits >> 63) *first++ = '-';
  std::uint64_t scaled = 0;
  // Below 2^-68 (subnormals too) the value times 10^9 is far below one half.
  if (exponent >= 1075 - 120) {
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - exponent;
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * scale;
    if (shift <= 0) {
      scaled = static_cast<std::uint64_t>(product << -shift);
    } else {
      scaled = static_cast<std::uint64_t>(product >> shift);
      const unsigned __int128 rest = product - (static_cast<unsigned __int128>(scaled) << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
    }
  }
  auto fraction = static_cast<std::uint32_t>(scaled % scale);
  first = std::to_chars(first, first + 20, scaled / scale).ptr;
  if (decimals == 0) return first;
  *first = '.';
  // The decimals from the last, two at a time.
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* at = first + decimals + 1;
  for (int k = decimals; k >= 2; k -= 2) {
    at -= 2;
    std::memcpy(at, pairs + 2 * (fraction % 100), 2);
    fraction /= 100;
  }
  if (decimals % 2 != 0) at[-1] = static_cast<char>('0' + fraction);
  return first + decimals + 1;
}

// Characters writeGeneral may write with `precision` significant digits: a sign, the digits, the
// point, and an exponent ("e-308"), or at most 4 zeros after the point.
constexpr std::size_t generalTextRoom(int precision) {
  return 16 + static_cast<std::size_t>(precision > 0 ? precision : 1);
}

// value as printf's "%.*g" writes it with `precision` significant digits (0 taken as 1), at first;
// returns the end of the text. Needs generalTextRoom(precision) characters.
char* writeGeneral(char* first, double value, int precision);

// value in decimal, at first; returns the end of the text. Needs integerTextRoom characters.
inline char* writeInteger(char* first, long value) {
  if (value >= 0 && value < 10) {  // most labels and counts of the tree files
    *first = static_cast<char>('0' + value);
    return first + 1;
  }
  return std::to_chars(first, first + integerTextRoom, value).ptr;
}
