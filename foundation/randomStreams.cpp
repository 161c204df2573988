#include "foundation/randomStreams.h"

namespace {

// splitmix64: one step of the sequence of state x (a Weyl step, then the finaliser).
std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// GlobalRandom builds its table from |161803398 - seed| mod 1e9: seeds from this value on up to
// 1e9 above it give 1e9 different tables.
constexpr std::uint64_t firstDistinctSeed = 161803398;
constexpr std::uint64_t distinctSeeds = 1000000000;

}  // namespace

long deriveStreamSeed(long userSeed, RandomStream kind, long index) {
  std::uint64_t h = splitmix64(static_cast<std::uint64_t>(userSeed));
  h = splitmix64(h ^ static_cast<std::uint64_t>(kind));
  h = splitmix64(h ^ static_cast<std::uint64_t>(index));
  return static_cast<long>(firstDistinctSeed + h % distinctSeeds);
}
