/*
 * Compares a rounding function with std::round by bit pattern, so a lost sign on -0.0 fails too.
 * Chosen edge values come first, then random ones.
 */
#include "model/rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace km {
namespace {

void expect_as_std_round(double x) {
  const double want = std::round(x);
  const double got = round_half_away(x);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << x;
  } else {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << x;
  }
}

TEST(RoundHalfAway, GivesStdRoundBitForBit) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 is the double just below 0.5: adding 0.5 and taking the floor would give
  // 1, not 0. 4503599627370495.5 is the largest double with a fractional part.
  const double edges[] = {0.0, -0.0, 0.5, -0.5, 1.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                          0.3, -0.3, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                          9007199254740993.0, 1e300, -1e300, std::numeric_limits<double>::denorm_min(),
                          2147483647.5, -2147483648.5, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  for (const double x : edges) expect_as_std_round(x);

  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Scaling by 2^0 to 2^63 reaches both fractions and large whole numbers.
  for (int i = 0; i < 200000; ++i) expect_as_std_round(std::ldexp(unit(rng), static_cast<int>(rng() % 64)));
}

}  // namespace
}  // namespace km
