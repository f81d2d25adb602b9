/*
 * Feeds short texts to the GPX readers for decimal numbers, 16-bit unsigned integers and times,
 * and compares the optional each returns with an expected one. An empty optional stands for
 * refused text, so a bad value can't be mistaken for zero. The tables are independent of each
 * other, and a failing row prints its text.
 */
#include "parser/gpx/gpx_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "support/track_builders.h"

namespace km {
namespace {

using test::utc;

// Overflow gives infinity and underflow gives zero, not a refusal: 0.000001e400 is 1e394, beyond
// the range of a double. The whole text must match, so a space on either side refuses it.
TEST(GpxValuesTest, NumberSyntax) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view text;
    std::optional<double> value;
  } const cases[] = {
      {"47.1", 47.1},         {"+1.5", 1.5},          {"-0.5", -0.5},
      {".5", 0.5},            {"5.", 5.0},            {"007", 7.0},
      {"1e3", 1000.0},        {"1E-3", 0.001},        {"-1.5e+2", -150.0},
      {"inf", kInf},          {"-Infinity", -kInf},   {"+INF", kInf},
      {"1e400", kInf},        {"-1e400", -kInf},      {"0.000001e400", kInf},
      {"1e-400", 0.0},        {"0e999999999999", 0.0}, {"5e-324", 5e-324},
      {"", std::nullopt},     {"+", std::nullopt},    {"-", std::nullopt},
      {".", std::nullopt},    {"e5", std::nullopt},   {"1e", std::nullopt},
      {"1e+", std::nullopt},  {"0x10", std::nullopt}, {"1,5", std::nullopt},
      {" 1", std::nullopt},   {"1 ", std::nullopt},   {"nan(1)", std::nullopt},
      {"infinit", std::nullopt}, {"--1", std::nullopt}, {"1.2.3", std::nullopt},
      {"+-1", std::nullopt},  {"1e5.0", std::nullopt}, {"\xD9\xA1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = read_gpx_number(c.text);
    EXPECT_EQ(v, c.value) << c.text;
    // Equality treats -0.0 and 0.0 as the same, so the sign bit is compared separately.
    if (v && c.value && *c.value == 0.0) {
      EXPECT_EQ(std::signbit(*v), std::signbit(*c.value)) << c.text;
    }
  }
  // NaN is unequal to itself, so these words can't be rows of the table above.
  for (const std::string_view word : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto v = read_gpx_number(word);
    ASSERT_TRUE(v) << word;
    EXPECT_TRUE(std::isnan(*v)) << word;
  }
  EXPECT_TRUE(std::signbit(read_gpx_number("-0").value()));
}

// Leading zeros don't make the text octal or too long: 0072 is 72, not 58. 65536 is refused
// instead of wrapping to 0, and a minus sign is refused even on zero.
TEST(GpxValuesTest, UnsignedSixteenBitSyntax) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> value;
  } const cases[] = {
      {"0", 0},
      {"72", 72},
      {"+72", 72},
      {"0072", 72},
      {"65535", 65535},
      {"000000000000065535", 65535},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {"72.0", std::nullopt},
      {"7e1", std::nullopt},
      {"++7", std::nullopt},
      {" 7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_gpx_u16(c.text), c.value) << c.text;
}

// Offsets are removed to reach UTC: 08:00 at +02:00 becomes 06:00. Without an offset the time is
// read as UTC, but only with the T separator.
TEST(GpxValuesTest, TimeRules) {
  struct Case {
    std::string_view text;
    std::optional<TimeValue> value;
  } const cases[] = {
      {"2024-05-01T08:00:00Z", utc(2024, 5, 1, 8)},
      {"2024-05-01t08:00:00z", utc(2024, 5, 1, 8)},
      {"2024-05-01 08:00:00Z", utc(2024, 5, 1, 8)},
      {"2024-05-01T08:00:00+02:00", utc(2024, 5, 1, 6)},
      {"2024-05-01T00:30:00-01:00", utc(2024, 5, 1, 1, 30)},
      {"2024-05-01T08:00:00.123456789Z", utc(2024, 5, 1, 8, 0, 0, 123456789)},
      {"2024-05-01T08:00:00", utc(2024, 5, 1, 8)},
      {"2024-05-01T08:00:00.250", utc(2024, 5, 1, 8, 0, 0, 250000000)},
      {"2016-12-31T23:59:60Z", utc(2016, 12, 31, 23, 59, 60)},
      {"2024-05-01 08:00:00", std::nullopt},
      {"2024-05-01T08:00", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"2024-02-30T08:00:00Z", std::nullopt},
      {"2024-05-01T08:00:00Z ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_gpx_time(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace km
