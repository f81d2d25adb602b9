/*
 * Checks, repairs and writes UTF-8. The lead byte fixes a sequence's length and the range of its
 * second byte, and both the checker and the repair read these from lead_info. to_valid_utf8 copies
 * well-formed sequences whole and asks maximal_invalid_prefix how far to skip where one fails.
 */
#include "model/utf8.h"

namespace km {
namespace {

// Bounds of the second byte by lead byte (Unicode Table 3-7); later bytes are 80..BF.
struct LeadInfo {
  unsigned char length;
  unsigned char lo;
  unsigned char hi;
};

// Length 0 marks a byte that cannot start a sequence. The narrowed ranges bar overlong forms after
// E0 and F0, surrogates after ED, and code points above U+10FFFF after F4.
LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Bytes of the ill-formed prefix at i that form one maximal subpart (at least 1).
std::size_t maximal_invalid_prefix(std::string_view s, std::size_t i) {
  const LeadInfo info = lead_info(static_cast<unsigned char>(s[i]));
  if (info.length == 0) return 1;
  std::size_t n = 1;
  if (i + n < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < info.lo || b > info.hi) return n;
    ++n;
  } else {
    return n;
  }
  while (n < info.length && i + n < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < 0x80 || b > 0xBF) break;
    ++n;
  }
  return n;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const LeadInfo info = lead_info(static_cast<unsigned char>(s[i]));
  // Needs i below s.size(). A sequence cut off by the end of the text is refused here, before its
  // later bytes are read.
  if (info.length == 0 || s.size() - i < info.length) return 0;
  if (info.length == 1) return 1;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < info.lo || b1 > info.hi) return 0;
  for (std::size_t k = 2; k < info.length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return info.length;
}

std::size_t find_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view s) { return find_invalid_utf8(s) == std::string_view::npos; }

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t n = utf8_sequence_length(s, i);
    if (n != 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // At least 1, so the loop always advances.
      i += maximal_invalid_prefix(s, i);
    }
  }
  return out;
}

// Puts six bits in each continuation byte and the rest in the lead byte: U+20AC becomes E2 82 AC.
// The code point is not checked.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace km
