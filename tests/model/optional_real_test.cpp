/*
 * Holds an optional number type against std::optional<double>. The first test sends a table of
 * values in and back out and compares the results; the second walks one object through assignment,
 * emplace and reset, checking after each change whether it is present and what it equals.
 */
#include "model/optional_real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace km {
namespace {

// Every value a channel can hold comes back as a std::optional<double> would give it, the bit
// patterns of NaNs aside; that includes the NaN whose bits stand for "absent" inside.
TEST(OptionalReal, KeepsWhatAStdOptionalKeeps) {
  const double inf = std::numeric_limits<double>::infinity();
  const double absent_bits = std::bit_cast<double>(std::uint64_t{0x7FFA'B5E0'7A11'AB5Eull});
  const std::vector<std::optional<double>> values = {
      std::nullopt, 0.0, -0.0, 1.5, -273.15, 1e308, std::numeric_limits<double>::denorm_min(), inf, -inf,
      std::numeric_limits<double>::quiet_NaN(), absent_bits};
  for (const auto& value : values) {
    SCOPED_TRACE(value ? std::to_string(*value) : "absent");
    OptionalReal r(value);
    ASSERT_EQ(r.has_value(), value.has_value());
    const std::optional<double> back = r;
    ASSERT_EQ(back.has_value(), value.has_value());
    if (!value) continue;
    // The payload of a NaN need not survive, so only its being present and a NaN is checked.
    if (std::isnan(*value)) {
      EXPECT_TRUE(std::isnan(*back));
      EXPECT_FALSE(r == r) << "a present NaN equals nothing, as in a std::optional";
    } else {
      // Comparing bits tells 0.0 from -0.0, which == would treat as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(*value));
      EXPECT_TRUE(r == *value);
      EXPECT_TRUE(r == value);
    }
  }
}

TEST(OptionalReal, ComparesAndChangesLikeAStdOptional) {
  OptionalReal a;
  EXPECT_FALSE(a);
  EXPECT_TRUE(a == std::nullopt);
  EXPECT_TRUE(a == OptionalReal());
  // Absent must differ from a stored zero, or a channel reading of 0 would look like no reading.
  EXPECT_FALSE(a == 0.0);
  EXPECT_EQ(a.value_or(7), 7.0);
  EXPECT_THROW(static_cast<void>(a.value()), std::bad_optional_access);

  a = 5;
  EXPECT_TRUE(a == 5.0);
  EXPECT_FALSE(a == std::nullopt);
  EXPECT_FALSE(a == OptionalReal());
  EXPECT_FALSE(a == OptionalReal(5.5));
  EXPECT_TRUE(std::optional<double>(5.0) == a);
  // With the std::optional on the left, an empty one must not equal a present 5.
  EXPECT_FALSE(std::optional<double>() == a);

  a = std::optional<double>();
  EXPECT_FALSE(a.has_value());
  a.emplace(-0.5);
  EXPECT_EQ(a.value(), -0.5);
  a.reset();
  EXPECT_FALSE(a.has_value());
  a = std::optional<double>(2.0);
  a = std::nullopt;
  EXPECT_FALSE(a.has_value());
}

}  // namespace
}  // namespace km
