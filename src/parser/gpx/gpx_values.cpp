/*
 * Turns GPX text into numbers, counts and times, and strips Unicode white space from its ends. The
 * number and count readers accept only a text they can read to its last character and do no
 * trimming, so a caller has to trim first: " 42" reads as empty. The functions share no state, and
 * an unreadable text comes back as an empty optional, not as an error.
 */
#include "parser/gpx/gpx_values.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "model/ascii.h"

namespace km {
namespace {

// Bytes of the Unicode White_Space character that `s` starts with (at `front`) or ends with,
// or 0.
std::size_t unicode_space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (s.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    // C2 85 is U+0085 (next line) and C2 A0 is U+00A0 (no-break space).
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (s.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  const auto b2 = static_cast<unsigned char>(s[2]);
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  }
  if (b0 == 0xE2) return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
  if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

std::size_t unicode_space_at_back(std::string_view s) {
  // Tries the shortest tail first. In valid UTF-8 a cut inside a character leaves a continuation
  // byte in front, which matches no case above, so part of a character is never taken for a space.
  // For E2 80 89 the tails 89 and 80 89 give 0, and the three bytes together give 3.
  for (const std::size_t len : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (s.size() < len) break;
    if (unicode_space_at_front(s.substr(s.size() - len)) == len) return len;
  }
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent sign and digits after 'e'/'E', saturating far beyond any double's range.
bool scan_exponent(std::string_view s, std::size_t& i, std::int64_t& exponent) {
  constexpr std::int64_t kSaturated = 1'000'000'000;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t begin = i;
  std::int64_t v = 0;
  while (i < s.size() && is_digit(s[i])) {
    // Clamping at every digit keeps v * 10 + 9 near ten billion at most, so an exponent of any
    // length cannot overflow.
    v = std::min(kSaturated, v * 10 + (s[i] - '0'));
    ++i;
  }
  exponent = negative ? -v : v;
  // No digit after the "e" or its sign, as in "1e" or "1e+", makes the whole number unreadable.
  return i > begin;
}

}  // namespace

std::string_view trim_unicode_space_slow(std::string_view s) {
  while (const std::size_t n = unicode_space_at_front(s)) s.remove_prefix(n);
  while (const std::size_t n = unicode_space_at_back(s)) s.remove_suffix(n);
  return s;
}

std::optional<double> read_gpx_number(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::string_view body = s.substr(i);
  // A lone sign leaves an empty body, which skips the words and is refused below for having no
  // digits.
  if (!body.empty() && !is_digit(body[0]) && body[0] != '.') {
    double word = 0.0;
    if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity")) {
      word = std::numeric_limits<double>::infinity();
    } else if (equals_ascii_nocase(body, "nan")) {
      word = std::numeric_limits<double>::quiet_NaN();
    } else {
      return std::nullopt;
    }
    return negative ? -word : word;
  }

  // Digits are gathered while the syntax is checked; past 15 of them `digits` may wrap, and then
  // is not used.
  std::uint64_t digits = 0;
  std::size_t j = 0;
  while (j < body.size() && is_digit(body[j])) digits = digits * 10 + static_cast<std::uint64_t>(body[j++] - '0');
  const std::size_t integer_digits = j;
  std::size_t fraction_digits = 0;
  if (j < body.size() && body[j] == '.') {
    ++j;
    while (j < body.size() && is_digit(body[j])) {
      digits = digits * 10 + static_cast<std::uint64_t>(body[j++] - '0');
      ++fraction_digits;
    }
  }
  // "5." and ".5" pass, while "." does not.
  if (integer_digits + fraction_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = j;
  std::int64_t exponent = 0;
  if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
    ++j;
    if (!scan_exponent(body, j, exponent)) return std::nullopt;
  }
  if (j != body.size()) return std::nullopt;

  // Up to 15 digits and no exponent: the digits and the power of ten are both exact doubles,
  // so one division gives the nearest double (the classic fast path of decimal conversion).
  constexpr std::size_t kExactDigits = 15;
  // "-12.50" gathers digits 1250 with two of them in the fraction, so 1250 / 100 gives 12.5 and
  // the sign is applied last. That order also keeps "-0" a negative zero.
  if (mantissa_end == body.size() && integer_digits + fraction_digits <= kExactDigits) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double exact = static_cast<double>(digits) / kPowersOfTen[fraction_digits];
    return negative ? -exact : exact;
  }

  double value = 0.0;
  // Works on the body without its sign, because from_chars accepts no leading "+".
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: the magnitude decides between an infinity and a zero.
    std::int64_t leading_zeros = 0;
    bool nonzero = false;
    for (std::size_t k = 0; k < mantissa_end && !nonzero; ++k) {
      if (body[k] == '.') continue;
      nonzero = body[k] != '0';
      if (!nonzero) ++leading_zeros;
    }
    // The power of ten just above the value. "12e400" has 2 - 0 + 400 = 402 and becomes infinity;
    // "0.001e-400" has 1 - 3 - 400 = -402 and becomes zero. Out-of-range values lie hundreds of
    // powers from 1, so comparing with 0 is enough.
    const std::int64_t order = static_cast<std::int64_t>(integer_digits) - leading_zeros + exponent;
    value = nonzero && order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::uint16_t> read_gpx_u16(std::string_view s) {
  std::size_t i = s.starts_with('+') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
    // Checking after each digit bounds the next step by 65535 * 10 + 9, well within 32 bits, and
    // leading zeros stay harmless however many there are.
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<TimeValue> read_gpx_time(std::string_view text) {
  // RFC 3339 requires a zone, so a time without one falls through to the second reader.
  if (auto t = parse_rfc3339(text)) return t;
  return parse_naive_utc(text);
}

}  // namespace km
