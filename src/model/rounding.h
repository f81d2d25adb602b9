#pragma once

#include <cmath>
#include <cstdint>

namespace km {

// std::round (halves away from zero) with the same result for every double, NaN and infinities
// included, in a few instructions: where the target has no rounding instruction, std::round is
// a library call, and writers round several fields of every point.
inline double round_half_away(double x) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
  if (!(std::abs(x) < kAllWhole)) return x;
  double whole = static_cast<double>(static_cast<std::int64_t>(x));  // toward zero, exact
  if (std::abs(x - whole) >= 0.5) whole += std::copysign(1.0, x);
  return std::copysign(whole, x);
}

}  // namespace km
