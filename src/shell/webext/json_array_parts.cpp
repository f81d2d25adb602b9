#include "shell/webext/json_array_parts.h"

#include <array>
#include <cstdint>

namespace km::shell {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes the scan stops at; every other byte only moves it on.
enum Kind : std::uint8_t { kOther, kQuote, kOpen, kClose, kComma };

constexpr std::array<std::uint8_t, 256> kKinds = [] {
  std::array<std::uint8_t, 256> k{};
  k['"'] = kQuote;
  k['['] = k['{'] = kOpen;
  k[']'] = k['}'] = kClose;
  k[','] = kComma;
  return k;
}();

}  // namespace

std::optional<std::vector<ArrayPart>> json_array_parts(std::string_view text, std::size_t target) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && is_space(text[i])) ++i;
  if (i == n || text[i] != '[') return std::nullopt;
  std::vector<ArrayPart> parts;
  std::size_t start = ++i;
  std::size_t depth = 1;
  while (i < n) {
    const auto kind = kKinds[static_cast<unsigned char>(text[i])];
    if (kind == kOther) {
      ++i;
      continue;
    }
    if (kind == kQuote) {
      // To the closing quote: one that no backslash escapes.
      for (++i; i < n && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i >= n) return std::nullopt;
    } else if (kind == kOpen) {
      ++depth;
    } else if (kind == kClose) {
      if (--depth == 0) break;
    } else if (depth == 1 && i - start >= target) {
      parts.push_back({start, i});
      start = i + 1;
    }
    ++i;
  }
  if (i >= n) return std::nullopt;
  parts.push_back({start, i});
  for (++i; i < n; ++i) {
    if (!is_space(text[i])) return std::nullopt;
  }
  return parts;
}

}  // namespace km::shell
