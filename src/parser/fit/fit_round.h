#pragma once

// Rounding of the values the FIT writer stores, as std::round does it. Inline, since every record
// rounds half a dozen values and the library's round is a call of its own each time.

#include <cmath>
#include <cstdint>

namespace km::fit {

// std::round's result for every input, bit for bit: halves away from zero, the sign of a zero
// kept, and NaN, infinities and numbers of 2^52 and more (all whole already) returned as given.
inline double round_half_away(double x) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
  const double magnitude = std::fabs(x);
  if (!(magnitude < kAllWhole)) return x;
  // Below 2^52 the truncation and the fraction left over are both exact. The half is added as a
  // number rather than in a branch: fractions of measured values go either way at random, and a
  // mispredicted branch would cost more than std::round itself.
  double whole = static_cast<double>(static_cast<std::int64_t>(magnitude));
  whole += static_cast<double>(magnitude - whole >= 0.5);
  return std::copysign(whole, x);
}

}  // namespace km::fit
