#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace km {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the bytes there are not
// one (overlong forms, surrogates and code points above U+10FFFF are not well formed).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Offset of the first byte that does not start a well-formed UTF-8 sequence; npos when there is
// none.
std::size_t find_invalid_utf8(std::string_view s);

bool is_valid_utf8(std::string_view s);

// A copy with every maximal ill-formed subsequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

// Appends the UTF-8 form of a Unicode scalar value (below 0x110000, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace km
