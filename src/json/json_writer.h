#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_memory.h"

namespace km {

// Compact JSON into an in-memory buffer (JsonBuffer, JsonWriter: json_memory.h). Texts are written
// as given; callers pass UTF-8.

inline void write_string(JsonWriter& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

inline void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) write_string(w, *s);
  else w.Null();
}

// Non-finite values have no JSON form and are written as null.
inline void write_double(JsonWriter& w, double v) {
  if (std::isfinite(v)) w.Double(v);
  else w.Null();
}

inline void write_optional_double(JsonWriter& w, const std::optional<double>& v) {
  if (v) write_double(w, *v);
  else w.Null();
}

inline std::string json_text(const JsonBuffer& b) { return std::string(b.GetString(), b.GetSize()); }

}  // namespace km
