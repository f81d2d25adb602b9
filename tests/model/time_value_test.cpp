/*
 * Checks a UTC time value with nanoseconds and leap seconds: building it from calendar fields,
 * printing and parsing it, differences, checked arithmetic and interpolation between two times.
 * Printing and parsing are tested against each other, so a case in the format table has to survive
 * the round trip. Arithmetic that leaves the supported years must give an empty result.
 * Interpolation works in whole milliseconds, which explains the truncated values expected near the
 * end.
 */
#include "model/time_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/merge_fixtures.h"
#include "support/track_builders.h"

namespace km {
namespace {

// Builds a time from calendar fields. If they are refused, the test is marked as failed and goes
// on with a default value, so later checks in that test may fail as well.
TimeValue civil(std::int64_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
                std::uint32_t ns = 0) {
  auto t = TimeValue::from_civil({y, mo, d, h, mi, s, ns});
  EXPECT_TRUE(t.has_value());
  return t.value_or(TimeValue{});
}

std::string whole_seconds_z(const TimeValue& t) {
  std::string out;
  append_whole_seconds_z(out, t);
  return out;
}

struct FormatCase {
  TimeValue time;
  const char* rfc3339;
};

TEST(TimeValueTest, FormatsRfc3339) {
  // Fractions are printed with three, six or nine digits, the fewest that lose nothing: 120000000
  // ns gives .120, 123000 ns gives .000123 and 1 ns needs all nine. Years are padded to four
  // digits, as in 0999; negative years take a minus, and those above 9999 a plus.
  const FormatCase cases[] = {
      {civil(2024, 5, 1, 6, 30, 0), "2024-05-01T06:30:00+00:00"},
      {civil(2024, 5, 1, 6, 30, 0, 500000000), "2024-05-01T06:30:00.500+00:00"},
      {civil(2024, 5, 1, 6, 30, 0, 120000000), "2024-05-01T06:30:00.120+00:00"},
      {civil(2024, 5, 1, 6, 30, 0, 123000), "2024-05-01T06:30:00.000123+00:00"},
      {civil(2024, 5, 1, 6, 30, 0, 1), "2024-05-01T06:30:00.000000001+00:00"},
      {civil(2024, 5, 1, 6, 30, 0, 123456789), "2024-05-01T06:30:00.123456789+00:00"},
      {civil(10000, 1, 1), "+10000-01-01T00:00:00+00:00"},
      {civil(999, 1, 1), "0999-01-01T00:00:00+00:00"},
      {civil(-1, 12, 31, 23, 59, 59), "-0001-12-31T23:59:59+00:00"},
      {civil(-262143, 1, 1), "-262143-01-01T00:00:00+00:00"},
      {civil(262142, 12, 31, 23, 59, 59), "+262142-12-31T23:59:59+00:00"},
      {civil(2016, 12, 31, 23, 59, 60), "2016-12-31T23:59:60+00:00"},
      {civil(2016, 12, 31, 23, 59, 60, 250000000), "2016-12-31T23:59:60.250+00:00"},
      {civil(1969, 12, 31, 23, 59, 59), "1969-12-31T23:59:59+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(c.time), c.rfc3339);
    EXPECT_EQ(parse_rfc3339(c.rfc3339), c.time) << c.rfc3339;
    // The lenient reader must accept the strict form too and give the same value.
    EXPECT_EQ(parse_lenient_utc(c.rfc3339), c.time) << c.rfc3339;
  }
}

TEST(TimeValueTest, RefusesValuesOutsideTheirRanges) {
  // Each entry breaks one limit. Second 61 is refused while 60 is kept for leap seconds, and
  // nanoseconds must stay below 1000000000. The last two entries are the years just outside the
  // range, which runs from -262143 to 262142.
  const CivilDateTime bad[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},          {2024, 4, 31, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},          {2024, 1, 1, 0, 0, 61, 0},
      {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 0, 0, 0, 1000000000u}, {-262144, 12, 31, 0, 0, 0, 0},
      {262143, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& c : bad) EXPECT_FALSE(TimeValue::from_civil(c).has_value()) << c.year << "-" << c.month << "-" << c.day;
  EXPECT_TRUE(TimeValue::from_civil({2024, 2, 29, 0, 0, 0, 0}).has_value());
  EXPECT_TRUE(TimeValue::from_civil({2000, 2, 29, 0, 0, 0, 0}).has_value());
  // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 divides by 400 and has one.
  EXPECT_FALSE(TimeValue::from_civil({1900, 2, 29, 0, 0, 0, 0}).has_value());
}

TEST(TimeValueTest, LeapSecondSortsBetweenItsNeighbours) {
  // The neighbours are the last nanosecond of 23:59:59 and the following midnight. 23:59:60 must
  // keep its own place between them and not collapse into either.
  const TimeValue before = civil(2016, 12, 31, 23, 59, 59, 999999999);
  const TimeValue leap = civil(2016, 12, 31, 23, 59, 60);
  const TimeValue after = civil(2017, 1, 1);
  EXPECT_LT(before, leap);
  EXPECT_LT(leap, after);
  EXPECT_TRUE(leap.is_leap_second());
  EXPECT_EQ(leap.to_civil().second, 60u);
}

// One text with a flag for each of the three readers that should accept it. Where several do, they
// must agree on the same result.
struct ParseCase {
  const char* text;
  bool rfc3339;
  bool naive;
  bool lenient;
  const char* utc;  // RFC 3339 text of the result when any reader accepts it
};

TEST(TimeValueTest, ReadersAcceptTheirForms) {
  // A zone offset is subtracted: 08:00 at +02:00 is 06:00 UTC, and 08:00 at -01:30 is 09:30. The
  // naive reader takes only a T form without a zone; the lenient one also allows "UTC" and
  // trailing spaces but still needs a zone. A tenth fraction digit is dropped. The range is
  // checked after the shift, so 00:30 at +01:00 on the first supported day falls into year -262144
  // and is refused.
  const ParseCase cases[] = {
      {"2024-05-01T08:00:00+02:00", true, false, true, "2024-05-01T06:00:00+00:00"},
      {"2024-05-01T08:00:00-01:30", true, false, true, "2024-05-01T09:30:00+00:00"},
      {"2024-05-01t10:00:00z", true, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01 10:00:00Z", true, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T08:00:00", false, true, false, "2024-05-01T08:00:00+00:00"},
      {"2024-05-01T08:00:00.250", false, true, false, "2024-05-01T08:00:00.250+00:00"},
      {"2024-05-01 08:00:00", false, false, false, ""},
      {"2024-05-01T10:00:00.000Z", true, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01t10:00:00 UTC", false, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01 12:00:00+02:00", true, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00 utc  ", false, false, true, "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00.1234567891Z", true, false, true, "2024-05-01T10:00:00.123456789+00:00"},
      {"2024-05-01T10:00:00.Z", false, false, false, ""},
      {"2024-05-01T10:00Z", false, false, false, ""},
      {"2024-5-01T10:00:00Z", false, false, false, ""},
      {"2024-05-01T10:00:00+2:00", false, false, false, ""},
      {"2024-05-01T10:00:00+24:00", false, false, false, ""},
      {"2024-02-30T10:00:00Z", false, false, false, ""},
      {"tomorrow", false, false, false, ""},
      {"", false, false, false, ""},
      {"2024-05-01T10:00:00Z ", false, false, true, "2024-05-01T10:00:00+00:00"},
      {"2016-12-31T23:59:60Z", true, false, true, "2016-12-31T23:59:60+00:00"},
      {"2017-01-01T01:59:60+02:00", true, false, true, "2016-12-31T23:59:60+00:00"},
      {"+10000-01-01T00:00:00+00:00", true, false, true, "+10000-01-01T00:00:00+00:00"},
      {"+999-01-01T00:00:00Z", false, false, false, ""},
      {"+262143-01-01T00:00:00Z", false, false, false, ""},
      {"-262143-01-01T00:30:00+01:00", false, false, false, ""},
  };
  for (const auto& c : cases) {
    const auto r = parse_rfc3339(c.text);
    const auto n = parse_naive_utc(c.text);
    const auto l = parse_lenient_utc(c.text);
    EXPECT_EQ(r.has_value(), c.rfc3339) << c.text;
    EXPECT_EQ(n.has_value(), c.naive) << c.text;
    EXPECT_EQ(l.has_value(), c.lenient) << c.text;
    for (const auto& got : {r, n, l}) {
      if (got) {
        EXPECT_EQ(format_rfc3339(*got), c.utc) << c.text;
      }
    }
  }
}

TEST(TimeValueTest, DifferencesTruncateTowardZero) {
  const TimeValue a = civil(2024, 1, 1, 0, 0, 0);
  const TimeValue b = civil(2024, 1, 1, 0, 0, 2, 900000000);
  EXPECT_EQ(difference(b, a).whole_seconds(), 2);
  // The difference is -2.9 s, which must give -2; rounding down would give -3 and make the result
  // depend on the order of the arguments.
  EXPECT_EQ(difference(a, b).whole_seconds(), -2);
  EXPECT_EQ(difference(b, a).whole_milliseconds(), 2900);
  EXPECT_EQ(difference(a, b).whole_milliseconds(), -2900);
  EXPECT_EQ(difference(b, a).seconds, 2);
  EXPECT_EQ(difference(b, a).nanos, 900000000u);
  const TimeValue c = civil(2024, 1, 1, 0, 0, 0, 400000);
  EXPECT_EQ(difference(c, a).whole_milliseconds(), 0);
  EXPECT_EQ(difference(a, c).whole_milliseconds(), 0);
  // This span is over 500000 years. In nanoseconds it would overflow 64 bits, in milliseconds it
  // fits, so the sign must come out right.
  const TimeValue far_past = civil(-262143, 1, 1);
  const TimeValue far_future = civil(262142, 12, 31, 23, 59, 59, 999999999);
  EXPECT_GT(difference(far_future, far_past).whole_milliseconds(), 0);
  EXPECT_LT(difference(far_past, far_future).whole_milliseconds(), 0);
}

TEST(TimeValueTest, CheckedArithmeticStaysInRange) {
  const TimeValue t = civil(2024, 5, 1, 10, 0, 0, 500000000);
  EXPECT_EQ(t.plus_seconds(3600), civil(2024, 5, 1, 11, 0, 0, 500000000));
  EXPECT_EQ(t.plus_seconds(-86400), civil(2024, 4, 30, 10, 0, 0, 500000000));
  // 0.5 s plus 1.7 s carries into the seconds and gives 2.2 s. The next case borrows: 0.5 s minus
  // 0.6 s lands on 09:59:59.9.
  EXPECT_EQ(t.plus_milliseconds(1700), civil(2024, 5, 1, 10, 0, 2, 200000000));
  EXPECT_EQ(t.plus_milliseconds(-600), civil(2024, 5, 1, 9, 59, 59, 900000000));
  // The extreme arguments would overflow a plain 64-bit addition or leave the calendar; either way
  // the result must be empty.
  EXPECT_FALSE(t.plus_seconds(INT64_MAX).has_value());
  EXPECT_FALSE(t.plus_seconds(INT64_MIN).has_value());
  EXPECT_FALSE(civil(262142, 12, 31, 23, 59, 59).plus_seconds(1).has_value());
  EXPECT_FALSE(civil(-262143, 1, 1).plus_seconds(-1).has_value());
  EXPECT_FALSE(t.plus_milliseconds(INT64_MAX).has_value());
  // A time inside a leap second counts as second 59 plus more than one second: 59 + 1.5 + 0.5 is
  // 61, which reads as 00:00:01 on the next day.
  EXPECT_EQ(civil(2016, 12, 31, 23, 59, 60, 500000000).plus_milliseconds(500), civil(2017, 1, 1, 0, 0, 1));
}

TEST(TimeValueTest, WholeSecondsForm) {
  // The fraction is cut off and not rounded, so .999999999 does not move on to the next second.
  EXPECT_EQ(whole_seconds_z(civil(2024, 5, 1, 6, 30, 0, 999999999)), "2024-05-01T06:30:00Z");
  EXPECT_EQ(whole_seconds_z(civil(2016, 12, 31, 23, 59, 60, 5)), "2016-12-31T23:59:60Z");
  EXPECT_EQ(whole_seconds_z(civil(-5, 1, 1)), "-0005-01-01T00:00:00Z");
  // 631065600 seconds are exactly 7304 days after 1 January 1970.
  EXPECT_EQ(TimeValue::from_unix(631065600), civil(1989, 12, 31));
}

using test::at_ns;

TEST(InterpolateTimeTest, TruncatesAndStaysBetween) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::int64_t from_ns;
    std::int64_t to_ns;
    double f;
    std::int64_t expected_ns;
  };
  // The difference is cut to whole milliseconds, multiplied by the fraction and cut again. 1999999
  // ns counts as 1 ms, and half of that is 0; a third of 10 ms is 3 ms, or -3 ms backwards. The
  // start's nanoseconds are kept: 7 ns plus a quarter of 1000 ms is 250000007 ns.
  const Case cases[] = {
      {"half of a second", 0, 1000000000, 0.5, 500000000},
      {"sub-millisecond difference truncated", 0, 1999999, 0.5, 0},
      {"product truncated toward zero", 0, 10000000, 1.0 / 3.0, 3000000},
      {"from's nanoseconds carry", 7, 1000000007, 0.25, 250000007},
      {"backwards", 1000000000, 0, 0.25, 750000000},
      {"backwards truncated toward zero", 0, -10000000, 1.0 / 3.0, -3000000},
      {"fraction 0", 5, 9000000005, 0.0, 5},
      {"fraction 1", 5, 9000000005, 1.0, 9000000005},
      {"fraction above 1 is clamped", 0, 2000000000, 7.5, 2000000000},
      {"negative fraction is clamped", 0, 2000000000, -0.5, 0},
      {"NaN fraction counts as 0", 0, 2000000000, nan, 0},
      {"infinite fraction", 0, 2000000000, inf, 2000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(interpolate_time(at_ns(c.from_ns), at_ns(c.to_ns), c.f), at_ns(c.expected_ns));
  }
}

TEST(InterpolateTimeTest, WholeRangeOfDatesDoesNotOverflow) {
  const TimeValue earliest = test::utc(-262143, 1, 1);
  const TimeValue latest = test::utc(262142, 12, 31, 23, 59, 59, 999999999);
  // 1e300 is clamped to 1, so even this fraction must not carry the result past either end.
  for (double f : {0.0, 1e-9, 0.5, 0.999999999, 1.0, 1e300}) {
    const TimeValue t = interpolate_time(earliest, latest, f);
    EXPECT_LE(earliest, t) << f;
    EXPECT_LE(t, latest) << f;
    const TimeValue back = interpolate_time(latest, earliest, f);
    EXPECT_LE(earliest, back) << f;
    EXPECT_LE(back, latest) << f;
  }
  // At fraction 1 the result still falls short of the latest time, because the last 999999 ns of
  // the difference are below a millisecond.
  EXPECT_EQ(interpolate_time(earliest, latest, 1.0), test::utc(262142, 12, 31, 23, 59, 59, 999000000));
}

TEST(InterpolateTimeTest, ResultInsideALeapSecondStaysInIt) {
  const auto civil = [](std::int64_t y, unsigned s, std::uint32_t ns) {
    return TimeValue::from_civil({y, 12, 31, 23, 59, s, ns}).value();
  };
  // Must not be called with 262142: the following year is out of range, and value() would throw.
  const auto next_day = [](std::int64_t y, unsigned s, std::uint32_t ns) {
    return TimeValue::from_civil({y + 1, 1, 1, 0, 0, s, ns}).value();
  };
  struct Case {
    const char* name;
    TimeValue from;
    TimeValue to;
    double f;
    TimeValue expected;
  };
  // Leap second times again count on from second 59. From 59.1 to 60.9 is 1.8 s, and half of it
  // reaches 60.0, inside the leap second. In the last case 60.5 to 62.5 is 2 s; the midpoint 61.5
  // reads as 00:00:01.5 on the next day.
  const Case cases[] = {
      {"forward into the leap second", civil(2016, 59, 100000000), civil(2016, 60, 900000000), 0.5,
       civil(2016, 60, 0)},
      {"forward at the last day of the range", civil(262142, 59, 464000000), civil(262142, 60, 738000000), 0.5,
       civil(262142, 60, 101000000)},
      {"backward within the leap second", civil(2016, 60, 500000000), civil(2016, 59, 500000000), 0.25,
       civil(2016, 60, 250000000)},
      {"backward out of the leap second", civil(2016, 60, 500000000), civil(2016, 58, 500000000), 0.5,
       civil(2016, 59, 500000000)},
      {"forward before the leap second", civil(2016, 58, 0), civil(2016, 60, 500000000), 0.25, civil(2016, 58, 625000000)},
      {"forward from the leap second", civil(2016, 60, 500000000), next_day(2016, 2, 500000000), 0.5,
       next_day(2016, 1, 500000000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimeValue t = interpolate_time(c.from, c.to, c.f);
    EXPECT_EQ(t, c.expected) << format_rfc3339(t);
  }
}

}  // namespace
}  // namespace km
