#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_memory.h"

#include "merging/overlap.h"

namespace km {

// The arguments of one request: the parsed JSON object, read key by key with the argument kinds
// of the command table. The first key that is missing or that its kind refuses is remembered
// with a refusal text naming the command and the key; every read after it gives nothing and
// leaves that text alone, so a command that reads its keys in table order reports the first bad
// one. Numbers keep their written form: an index or integer written with a fraction or exponent
// (3.0, 1e2) is refused even when its value is whole.
class ArgReader {
 public:
  // `args_json` is the request's argument object; empty counts as {}.
  ArgReader(std::string_view command, std::string_view args_json);
  // The argument object as a caller parsed it already, read in place; it must outlive the reader.
  // It is taken as its text would be: a value that is no object, or a text in it that is not
  // UTF-8, makes every read a refusal.
  ArgReader(std::string_view command, const JsonValue& args);
  // The reader may point into its own document.
  ArgReader(const ArgReader&) = delete;
  ArgReader& operator=(const ArgReader&) = delete;

  std::optional<std::string> text(const char* key);
  // 0 to 2^64 - 1.
  std::optional<std::uint64_t> index(const char* key);
  std::optional<bool> boolean(const char* key);
  // Any JSON number, integer or not.
  std::optional<double> float64(const char* key);
  // -2^63 to 2^63 - 1.
  std::optional<std::int64_t> int64(const char* key);
  std::optional<std::vector<std::uint64_t>> index_list(const char* key);
  // A text, or absent for null and for a missing key; the outer optional is empty on refusal.
  std::optional<std::optional<std::string>> optional_text(const char* key);
  // "Sequential" or "Overlay", exact case.
  std::optional<MergeType> merge_type(const char* key);

  bool refused() const { return refusal_.has_value(); }
  // The plain text of the refusal; only meaningful when refused().
  const std::string& refusal() const { return *refusal_; }

 private:
  const JsonValue* find(const char* key);
  void refuse(const char* key, std::string_view why);

  std::string command_;
  JsonDocument doc_;
  const JsonValue* object_ = &doc_;  // doc_, or the caller's parsed object
  bool parsed_ = false;
  std::optional<std::string> refusal_;
};

}  // namespace km
