#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace km {

// A calendar date and time of day, as written in text. `second` may be 60 for a leap second;
// `nanosecond` is below 1,000,000,000.
struct CivilDateTime {
  std::int64_t year = 1970;  // proleptic Gregorian, with a year 0
  unsigned month = 1;        // 1..12
  unsigned day = 1;          // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;  // 0..60
  std::uint32_t nanosecond = 0;
};

// A signed span between two instants: `seconds` is floored and `nanos` lies in [0, 1e9), so the
// span is seconds + nanos / 1e9.
struct Duration {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  // Whole milliseconds, truncated toward zero.
  std::int64_t whole_milliseconds() const;
  // Whole seconds, truncated toward zero.
  std::int64_t whole_seconds() const;
};

// An instant in UTC with nanosecond resolution. A leap second is second 59 of its minute with a
// nanosecond part of 1,000,000,000 or more. Dates span 262143-01-01 BCE-style (year -262143) to
// the end of year 262142; every constructor refuses values outside that range.
struct TimeValue {
  std::int32_t days = 0;           // days since 1970-01-01
  std::uint32_t second_of_day = 0; // 0..86399
  std::uint32_t nanosecond = 0;    // below 2e9; 1e9 or more only for a leap second

  // Empty when a field is out of its range (month 13, 31 April, hour 24, second 61, nanosecond
  // of 1e9 or more) or the date leaves the representable range. Second 60 gives a leap second.
  static std::optional<TimeValue> from_civil(const CivilDateTime& civil);
  // Empty outside the representable range; `nanos` must be below 1e9.
  static std::optional<TimeValue> from_unix(std::int64_t seconds, std::uint32_t nanos = 0);
  // from_unix(seconds) for a count known to be in range (up to 2^33, the year 2242), as FIT
  // timestamps are; without the checks and the std::optional, for readers' inner loops.
  static TimeValue from_unix_in_range(std::uint64_t seconds) {
    return TimeValue{static_cast<std::int32_t>(seconds / 86400), static_cast<std::uint32_t>(seconds % 86400), 0};
  }

  // The civil form; a leap second comes back as second 60.
  CivilDateTime to_civil() const;
  // Whole seconds since 1970-01-01T00:00:00Z; a leap second counts as its second 59.
  std::int64_t unix_seconds() const { return std::int64_t{days} * 86400 + second_of_day; }
  bool is_leap_second() const { return nanosecond >= 1000000000u; }

  // Checked: empty when the result leaves the representable range. The nanosecond part is kept.
  std::optional<TimeValue> plus_seconds(std::int64_t seconds) const;
  // Checked: empty when the result leaves the representable range. A leap second is first
  // carried into the next minute.
  std::optional<TimeValue> plus_milliseconds(std::int64_t millis) const;

  friend auto operator<=>(const TimeValue&, const TimeValue&) = default;
  friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

// a - b.
Duration difference(const TimeValue& a, const TimeValue& b);

// from + trunc((to - from in whole milliseconds) * fraction) milliseconds; the sub-millisecond
// part of `from` carries over. A fraction outside [0, 1] (or NaN, taken as 0) is clamped into it,
// so the result always lies between the two times and never leaves the range of dates. A result
// that falls inside a leap second at either end is given as that leap second (second 60).
TimeValue interpolate_time(const TimeValue& from, const TimeValue& to, double fraction);

// RFC 3339 in UTC: year as four digits (0..9999) or signed with at least four digits, fraction of
// 3, 6 or 9 digits only when non-zero, offset always "+00:00". Example 2024-05-01T06:30:00.500+00:00.
std::string format_rfc3339(const TimeValue& t);
// format_rfc3339 appended to `out`.
void append_rfc3339(std::string& out, const TimeValue& t);
// "%Y-%m-%dT%H:%M:%SZ": whole seconds (fraction truncated), leap second as 60, year as above.
void append_whole_seconds_z(std::string& out, const TimeValue& t);

// RFC 3339: date, "T"/"t"/space, hh:mm:ss, optional fraction, "Z"/"z" or +hh:mm/-hh:mm; the year
// is four digits or a sign with four or more. Converted to UTC. Fraction digits past the ninth
// are dropped. Empty when the whole text does not read.
std::optional<TimeValue> parse_rfc3339(std::string_view text);
// "%Y-%m-%dT%H:%M:%S" with an optional ".fraction", no offset, taken as UTC.
std::optional<TimeValue> parse_naive_utc(std::string_view text);
// Lenient user input: date, one of "T"/"t"/space, hh:mm:ss with optional fraction, optional
// whitespace, then "Z", "z", "UTC" in any case, or +hh:mm/-hh:mm, then only whitespace.
// Years as in parse_rfc3339, so every format_rfc3339 text reads back.
std::optional<TimeValue> parse_lenient_utc(std::string_view text);

}  // namespace km
