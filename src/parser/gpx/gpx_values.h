#pragma once

// The values of a GPX document's texts: numbers, counts and times, and the white space around
// them. Every reader returns empty for a text that does not read; none fails otherwise.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/time_value.h"

namespace km {

// A decimal floating-point number, the whole text: optional sign, digits with an optional
// point and fraction (at least one digit), optional exponent; or inf, infinity or nan in any
// case, with an optional sign. No surrounding whitespace. The nearest double; a magnitude
// beyond the double range gives an infinity, one below it a zero. Empty when it does not read.
std::optional<double> read_gpx_number(std::string_view text);

// An optional "+" and one or more decimal digits, at most 65535. Empty otherwise.
std::optional<std::uint16_t> read_gpx_u16(std::string_view text);

// RFC 3339 (converted to UTC), else "%Y-%m-%dT%H:%M:%S" with an optional fraction taken as UTC.
// Empty when neither reads the whole text.
std::optional<TimeValue> read_gpx_time(std::string_view text);

// trim_unicode_space for a text that starts or ends with anything but printable ASCII.
std::string_view trim_unicode_space_slow(std::string_view s);

// `s` without the Unicode White_Space characters at its ends; `s` must be valid UTF-8. Inline
// for the common text that starts and ends with a printable ASCII character.
inline std::string_view trim_unicode_space(std::string_view s) {
  if (s.empty()) return s;
  const auto first = static_cast<unsigned char>(s.front());
  const auto last = static_cast<unsigned char>(s.back());
  if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80) return s;
  return trim_unicode_space_slow(s);
}

}  // namespace km
