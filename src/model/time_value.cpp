/*
 * Converts instants between text, calendar fields and a day count with a second of day, and does
 * arithmetic on them. The parsers run a Scanner over the text to fill a CivilDateTime, from_civil
 * checks its fields, and at_offset moves the result to UTC; the formatters go the other way
 * through to_civil. Sums of seconds go through from_total, which splits them into days and refuses
 * dates out of range. A leap second is kept as second 59 with 1e9 added to the nanoseconds, so
 * code that adds, subtracts or prints times has to allow for that.
 */
#include "model/time_value.h"

#include <algorithm>
#include <charconv>

#include "model/ascii.h"

namespace km {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint32_t kNanosPerSecond = 1000000000u;
// Day counts in this range stay below 100 million either way, so they fit the 32-bit days of
// TimeValue.
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years: -1 falls in era -1 as
  // year 399 of it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * month + 2) / 5 is the number of days before a month counted from March = 0: 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Ymd {
  std::int64_t y;
  unsigned m;
  unsigned d;
};

// Inverse of days_from_civil, through the same eras and years starting in March.
constexpr Ymd civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days so that 365 divides evenly into years. On the last day of
  // an era, doe 146096, this is (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula: day 30 of the year gives 152 / 153 = 0, March, and day 31 gives 157
  // / 153 = 1, April.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

constexpr std::int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
constexpr std::int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);

constexpr bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be known to lie in 1..12, since it indexes the table.
constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap_year(y) ? 29 : kDays[m - 1];
}

// Splits seconds since 1970 into day and second of day; nanos is passed on unchecked, so a leap
// second's 1e9 or more survives.
std::optional<TimeValue> from_total(std::int64_t total_seconds, std::uint32_t nanos) {
  std::int64_t days = total_seconds / kSecondsPerDay;
  std::int64_t sod = total_seconds % kSecondsPerDay;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86399.
  if (sod < 0) {
    sod += kSecondsPerDay;
    --days;
  }
  // Tested before the narrowing to 32 bits below, which could otherwise change the day.
  if (days < kMinDays || days > kMaxDays) return std::nullopt;
  return TimeValue{static_cast<std::int32_t>(days), static_cast<std::uint32_t>(sod), nanos};
}

// Pads with zeros to the width but never cuts: 5 at width 2 gives "05", 12024 at width 4 stays
// whole. The buffer holds the 20 digits of the largest value, so the conversion cannot fail.
void append_digits(std::string& out, std::uint64_t value, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out.push_back('0');
  out.append(buf, end);
}

void append_date_and_clock(std::string& out, const CivilDateTime& c) {
  if (c.year >= 0 && c.year <= 9999) {
    append_digits(out, static_cast<std::uint64_t>(c.year), 4);
  } else {
    // The sign tells Scanner::year that more than four digits may follow: 12024 is written
    // "+12024", and -5 as "-0005".
    out.push_back(c.year < 0 ? '-' : '+');
    const std::uint64_t magnitude =
        c.year < 0 ? static_cast<std::uint64_t>(-c.year) : static_cast<std::uint64_t>(c.year);
    append_digits(out, magnitude, 4);
  }
  out.push_back('-');
  append_digits(out, c.month, 2);
  out.push_back('-');
  append_digits(out, c.day, 2);
  out.push_back('T');
  append_digits(out, c.hour, 2);
  out.push_back(':');
  append_digits(out, c.minute, 2);
  out.push_back(':');
  append_digits(out, c.second, 2);
}

// A cursor over date-time text; every reader returns false and leaves the result undefined
// when the text does not match.
struct Scanner {
  std::string_view s;
  // Never passes s.size(), so the subtraction in digits() cannot wrap.
  std::size_t i = 0;

  bool done() const { return i == s.size(); }
  bool peek(char c) const { return i < s.size() && s[i] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i;
    return true;
  }
  // Moves the cursor and sets the result only once all the digits have matched.
  bool digits(std::size_t count, unsigned& out) {
    if (s.size() - i < count) return false;
    unsigned v = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    i += count;
    out = v;
    return true;
  }
  // Four digits, or a sign followed by four or more digits.
  bool year(std::int64_t& out) {
    bool negative = false;
    if (peek('+') || peek('-')) {
      negative = s[i] == '-';
      ++i;
      std::size_t start = i;
      std::int64_t v = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Stops a long run of digits before it can overflow. A year slightly out of range, such as
        // 262150, still gets through and is refused by from_civil.
        if (v > kMaxYear + 1) return false;
        v = v * 10 + (s[i] - '0');
        ++i;
      }
      if (i - start < 4) return false;
      out = negative ? -v : v;
      return true;
    }
    unsigned v = 0;
    if (!digits(4, v)) return false;
    out = v;
    return true;
  }
  // A missing fraction succeeds as 0, but a point without digits fails. ".5" gives 5 * 100000000
  // nanoseconds; digits after the ninth are consumed without effect.
  bool fraction(std::uint32_t& nanos) {
    nanos = 0;
    if (!take('.')) return true;
    std::size_t count = 0;
    std::uint32_t scale = 100000000u;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (count < 9) {
        nanos += static_cast<std::uint32_t>(s[i] - '0') * scale;
        scale /= 10;
      }
      ++count;
      ++i;
    }
    return count > 0;
  }
  // Checks the shape of the text only: month 13 passes here and is refused by from_civil.
  bool date_time(CivilDateTime& c, bool any_separator) {
    if (!year(c.year) || !take('-') || !digits(2, c.month) || !take('-') || !digits(2, c.day))
      return false;
    if (!(take('T') || (any_separator && (take('t') || take(' '))))) return false;
    return digits(2, c.hour) && take(':') && digits(2, c.minute) && take(':') &&
           digits(2, c.second) && fraction(c.nanosecond);
  }
  // "+hh:mm" or "-hh:mm" as signed seconds.
  bool numeric_offset(std::int64_t& offset) {
    if (!(peek('+') || peek('-'))) return false;
    const bool negative = s[i] == '-';
    ++i;
    unsigned h = 0;
    unsigned m = 0;
    if (!digits(2, h) || !take(':') || !digits(2, m) || h > 23 || m > 59) return false;
    offset = (negative ? -1 : 1) * static_cast<std::int64_t>(h * 3600 + m * 60);
    return true;
  }
  void skip_space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
};

// Local time is UTC plus the offset, so the offset is subtracted: 06:30 at +02:00 is 04:30 UTC.
// Offsets are whole minutes, so a leap second stays at second 59 of its minute.
std::optional<TimeValue> at_offset(const CivilDateTime& c, std::int64_t offset_seconds) {
  const auto local = TimeValue::from_civil(c);
  if (!local) return std::nullopt;
  if (offset_seconds == 0) return local;
  return from_total(local->unix_seconds() - offset_seconds, local->nanosecond);
}

}  // namespace

std::int64_t Duration::whole_milliseconds() const {
  // The stored seconds are rounded down, so a negative span with a fraction is rebuilt from the
  // next second up: -1.5 s is held as -2 and 500000000, giving -1000 - 500 = -1500.
  if (seconds < 0 && nanos > 0) return (seconds + 1) * 1000 - static_cast<std::int64_t>((kNanosPerSecond - nanos) / 1000000u);
  return seconds * 1000 + static_cast<std::int64_t>(nanos / 1000000u);
}

std::int64_t Duration::whole_seconds() const {
  return (seconds < 0 && nanos > 0) ? seconds + 1 : seconds;
}

std::optional<TimeValue> TimeValue::from_civil(const CivilDateTime& c) {
  // The month is tested before days_in_month uses it as an index.
  if (c.year < kMinYear || c.year > kMaxYear || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > days_in_month(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 60 ||
      c.nanosecond >= kNanosPerSecond)
    return std::nullopt;
  // Second 60 is accepted in any minute. 23:59:60.25 is stored as second 86399 with nanosecond
  // 1250000000.
  const bool leap = c.second == 60;
  const std::int64_t days = days_from_civil(c.year, c.month, c.day);
  const auto sod = static_cast<std::uint32_t>(c.hour * 3600 + c.minute * 60 + (leap ? 59 : c.second));
  return TimeValue{static_cast<std::int32_t>(days), sod, c.nanosecond + (leap ? kNanosPerSecond : 0)};
}

std::optional<TimeValue> TimeValue::from_unix(std::int64_t seconds, std::uint32_t nanos) {
  if (nanos >= kNanosPerSecond) return std::nullopt;
  // The upper bound is exclusive, so the last second of the last day is still accepted.
  if (seconds < kMinDays * kSecondsPerDay || seconds >= (kMaxDays + 1) * kSecondsPerDay) return std::nullopt;
  return from_total(seconds, nanos);
}

CivilDateTime TimeValue::to_civil() const {
  const Ymd ymd = civil_from_days(days);
  CivilDateTime c;
  c.year = ymd.y;
  c.month = ymd.m;
  c.day = ymd.d;
  c.hour = second_of_day / 3600;
  c.minute = second_of_day / 60 % 60;
  c.second = second_of_day % 60;
  c.nanosecond = nanosecond;
  if (is_leap_second()) {
    c.second += 1;
    c.nanosecond -= kNanosPerSecond;
  }
  return c;
}

std::optional<TimeValue> TimeValue::plus_seconds(std::int64_t s) const {
  std::int64_t total = 0;
  if (__builtin_add_overflow(unix_seconds(), s, &total)) return std::nullopt;
  return from_total(total, nanosecond);
}

std::optional<TimeValue> TimeValue::plus_milliseconds(std::int64_t millis) const {
  std::int64_t total = unix_seconds();
  std::uint32_t nanos = nanosecond;
  // Folds a leap second into the following minute, so that nanos is below 1e9 for the carry below:
  // 23:59:60.25 becomes 00:00:00.25.
  if (is_leap_second()) {
    total += 1;
    nanos -= kNanosPerSecond;
  }
  std::int64_t secs = millis / 1000;
  std::int64_t rest_ms = millis % 1000;
  // Rounds down, as nanos cannot be negative: -1 ms becomes -1 s and 999 ms.
  if (rest_ms < 0) {
    rest_ms += 1000;
    secs -= 1;
  }
  std::uint64_t n = nanos + static_cast<std::uint64_t>(rest_ms) * 1000000u;
  // Both parts are below a second, so one carry is enough.
  if (n >= kNanosPerSecond) {
    n -= kNanosPerSecond;
    secs += 1;
  }
  if (__builtin_add_overflow(total, secs, &total)) return std::nullopt;
  return from_total(total, static_cast<std::uint32_t>(n));
}

Duration difference(const TimeValue& a, const TimeValue& b) {
  std::int64_t secs = a.unix_seconds() - b.unix_seconds();
  std::int64_t nanos = static_cast<std::int64_t>(a.nanosecond) - static_cast<std::int64_t>(b.nanosecond);
  // Leap seconds can make the nanosecond parts differ by a second or more, hence the division
  // before the borrow. The leap second itself adds no length: 00:00:00 minus 23:59:60 just before
  // it gives 0.
  secs += nanos / kNanosPerSecond;
  nanos %= kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    secs -= 1;
  }
  return Duration{secs, static_cast<std::uint32_t>(nanos)};
}

std::string format_rfc3339(const TimeValue& t) {
  std::string out;
  out.reserve(36);
  append_rfc3339(out, t);
  return out;
}

void append_rfc3339(std::string& out, const TimeValue& t) {
  const CivilDateTime c = t.to_civil();
  append_date_and_clock(out, c);
  const std::uint32_t n = c.nanosecond;
  if (n != 0) {
    out.push_back('.');
    // Takes the shortest of 3, 6 or 9 digits that loses nothing: 5000000 gives ".005", while 1500
    // needs ".000001500".
    if (n % 1000000u == 0) {
      append_digits(out, n / 1000000u, 3);
    } else if (n % 1000u == 0) {
      append_digits(out, n / 1000u, 6);
    } else {
      append_digits(out, n, 9);
    }
  }
  out.append("+00:00");
}

void append_whole_seconds_z(std::string& out, const TimeValue& t) {
  append_date_and_clock(out, t.to_civil());
  out.push_back('Z');
}

std::optional<TimeValue> parse_rfc3339(std::string_view text) {
  Scanner sc{text};
  CivilDateTime c;
  if (!sc.date_time(c, true)) return std::nullopt;
  std::int64_t offset = 0;
  if (!(sc.take('Z') || sc.take('z') || sc.numeric_offset(offset)) || !sc.done()) return std::nullopt;
  return at_offset(c, offset);
}

std::optional<TimeValue> parse_naive_utc(std::string_view text) {
  Scanner sc{text};
  CivilDateTime c;
  if (!sc.date_time(c, false) || !sc.done()) return std::nullopt;
  return TimeValue::from_civil(c);
}

std::optional<TimeValue> parse_lenient_utc(std::string_view text) {
  Scanner sc{text};
  CivilDateTime c;
  if (!sc.date_time(c, true)) return std::nullopt;
  sc.skip_space();
  std::int64_t offset = 0;
  // The test itself consumes the letter and the offset stays 0, so the branch has nothing to do.
  if (sc.take('Z') || sc.take('z')) {
  } else if (text.size() - sc.i >= 3 && equals_ascii_nocase(text.substr(sc.i, 3), "UTC")) {
    sc.i += 3;
  } else if (!sc.numeric_offset(offset)) {
    return std::nullopt;
  }
  sc.skip_space();
  if (!sc.done()) return std::nullopt;
  return at_offset(c, offset);
}

namespace {

// Where from + millis falls within the leap second that `leap` lies in, in nanoseconds from its
// start; empty when it falls outside that second.
std::optional<std::int64_t> nanos_into_leap_second(const TimeValue& from, std::int64_t millis, const TimeValue& leap) {
  // The span from `from` to the first instant of the leap second. With `from` at 23:59:58 and 2250
  // ms to add, it is 2 s, which leaves an offset of 250000000, or 23:59:60.25.
  const Duration to_leap_start = difference(TimeValue{leap.days, leap.second_of_day, 1000000000u}, from);
  std::int64_t secs = millis / 1000;
  std::int64_t nanos = millis % 1000 * 1000000;
  if (nanos < 0) {
    nanos += 1000000000;
    secs -= 1;
  }
  // Both spans are far below 2^62 seconds; only a difference of at most a second matters.
  const std::int64_t delta_secs = secs - to_leap_start.seconds;
  // Leaving here also keeps the multiplication below from overflowing.
  if (delta_secs < -1 || delta_secs > 1) return std::nullopt;
  const std::int64_t offset = delta_secs * 1000000000 + nanos - static_cast<std::int64_t>(to_leap_start.nanos);
  if (offset < 0 || offset >= 1000000000) return std::nullopt;
  return offset;
}

}  // namespace

TimeValue interpolate_time(const TimeValue& from, const TimeValue& to, double fraction) {
  if (!(fraction > 0.0)) fraction = 0.0;  // also NaN
  if (fraction > 1.0) fraction = 1.0;
  // Negative when `to` is before `from`; k then runs backwards from 0 to d.
  const std::int64_t d = difference(to, from).whole_milliseconds();
  // |d| is far below 2^63, so the product converts back without overflow; the clamp only
  // absorbs the rounding of d to a double.
  auto k = static_cast<std::int64_t>(static_cast<double>(d) * fraction);
  k = std::clamp(k, std::min<std::int64_t>(d, 0), std::max<std::int64_t>(d, 0));
  // Millisecond arithmetic never yields a leap second: an instant inside one would come out as
  // second 0 of the next minute, sorting after an end that lies in the leap second (or, on the
  // last day of the range, failing). Such a result is placed inside that leap second instead.
  for (const TimeValue* end : {&to, &from}) {
    if (!end->is_leap_second()) continue;
    // When `from` is itself a leap second and k is 0, this returns `from` unchanged, where
    // plus_milliseconds would carry it into the next minute.
    const std::optional<std::int64_t> offset = nanos_into_leap_second(from, k, *end);
    if (offset) return TimeValue{end->days, end->second_of_day, 1000000000u + static_cast<std::uint32_t>(*offset)};
  }
  // from + k lies between the two representable times, so this cannot fail; `to` is the bound
  // that k approaches should it ever do so.
  return from.plus_milliseconds(k).value_or(to);
}

}  // namespace km
