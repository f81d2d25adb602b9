#include "shell/webext/json_array_parts.h"

#include <array>
#include <cstdint>
#include <system_error>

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

bool scan_array_parts(std::string_view text, std::size_t target, const std::function<void(ArrayPart)>& found) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && is_space(text[i])) ++i;
  if (i == n || text[i] != '[') return false;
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
      if (i >= n) return false;
    } else if (kind == kOpen) {
      ++depth;
    } else if (kind == kClose) {
      if (--depth == 0) break;
    } else if (depth == 1 && i - start >= target) {
      found({start, i});
      start = i + 1;
    }
    ++i;
  }
  if (i >= n) return false;
  const std::size_t last_end = i;
  for (++i; i < n; ++i) {
    if (!is_space(text[i])) return false;
  }
  found({start, last_end});
  return true;
}

ArrayPartStream::ArrayPartStream(std::string_view text, std::size_t target) {
  try {
    scanner_ = std::jthread([this, text, target] { scan(text, target); });
  } catch (const std::exception&) {  // no thread, or no memory for one
    // Without a thread of its own the whole text is looked through now.
    scan(text, target);
  }
}

ArrayPartStream::~ArrayPartStream() = default;

void ArrayPartStream::scan(std::string_view text, std::size_t target) noexcept {
  bool complete = false;
  // Should a found part find no memory to be kept, the scan ends incomplete: an exception that
  // left the scanning thread would end the web process.
  try {
    complete = scan_array_parts(text, target, [this](ArrayPart p) {
      {
        std::lock_guard lock(mutex_);
        found_.push_back(p);
      }
      changed_.notify_one();
    });
  } catch (...) {
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    complete_ = complete;
  }
  changed_.notify_one();
}

std::optional<ArrayPart> ArrayPartStream::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !found_.empty() || ended_; });
  if (found_.empty()) return std::nullopt;
  const ArrayPart p = found_.front();
  found_.pop_front();
  return p;
}

bool ArrayPartStream::complete() const {
  std::lock_guard lock(mutex_);
  return ended_ && complete_;
}

}  // namespace km::shell
