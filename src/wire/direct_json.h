#pragma once

// The direct writer of a record's JSON: appends straight into a text with bounds known at
// compile time. Numbers in their shortest round-trip form (std::to_chars); a float that is not
// finite, and an absent value, as null. It takes the records whose statement says
// `written_directly` (wire_schema.h), whose fields are floats, 16-bit integers and times.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "wire/wire_schema.h"
#include "model/time_value.h"
#include "prefault/memory_advice.h"

namespace km {
namespace wire_direct {

// Sign and six year digits, "-MM-DDThh:mm:ss", nine fraction digits after the point, "+00:00".
inline constexpr std::size_t kMaxTimeTextBytes = 7 + 15 + 10 + 6;

template <std::size_t N>
char* put(char* p, const char (&literal)[N]) {
  std::memcpy(p, literal, N - 1);
  return p + N - 1;
}

inline char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Longest JSON of one value of each kind the direct writer takes.
template <typename T>
constexpr std::size_t max_bytes() {
  if constexpr (IsOptional<T>::value) {
    return std::max<std::size_t>(4, max_bytes<typename IsOptional<T>::Item>());
  } else if constexpr (std::is_same_v<T, double>) {
    return 24;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return 5;
  } else if constexpr (std::is_same_v<T, TimeValue>) {
    return kMaxTimeTextBytes + 2;
  } else {
    static_assert(sizeof(T) == 0, "the direct writer takes floats, 16-bit integers and times");
    return 0;
  }
}

template <WireRecord T>
constexpr std::size_t max_record_bytes() {
  return std::apply(
      [](const auto&... f) {
        // '{' or ',' + '"' + name + '":' + value, and the closing brace.
        return (std::size_t{1} + ... + (f.name.size() + 4 + max_bytes<typename std::remove_cvref_t<decltype(f)>::Member>()));
      },
      WireSchema<T>::fields);
}

// `scratch` holds a time's text on its way into the buffer.
inline char* put_value(char* p, double v, std::string&) {
  if (!std::isfinite(v)) return put(p, "null");
  return std::to_chars(p, p + 24, v).ptr;
}
inline char* put_value(char* p, std::uint16_t v, std::string&) { return std::to_chars(p, p + 5, v).ptr; }
inline char* put_value(char* p, const TimeValue& v, std::string& scratch) {
  scratch.clear();
  append_rfc3339(scratch, v);
  *p++ = '"';
  p = put(p, scratch);  // digits, '-', ':', '.', '+' and 'T' only: nothing to escape
  *p++ = '"';
  return p;
}
template <typename T>
char* put_value(char* p, const std::optional<T>& v, std::string& scratch) {
  return v ? put_value(p, *v, scratch) : put(p, "null");
}

// The text before field I's value, `{"name":` for the first field and `,"name":` for the rest, as
// a constant, so that each key is one fixed-size copy.
template <WireRecord T, std::size_t I>
constexpr auto key_text() {
  constexpr std::string_view name = std::get<I>(WireSchema<T>::fields).name;
  std::array<char, name.size() + 4> out{};
  out[0] = I == 0 ? '{' : ',';
  out[1] = '"';
  for (std::size_t i = 0; i < name.size(); ++i) out[2 + i] = name[i];
  out[name.size() + 2] = '"';
  out[name.size() + 3] = ':';
  return out;
}

template <WireRecord T, std::size_t I>
inline constexpr auto kKeyText = key_text<T, I>();

template <WireRecord T, std::size_t... I>
char* put_fields(char* p, const T& record, std::string& scratch, std::index_sequence<I...>) {
  ((std::memcpy(p, kKeyText<T, I>.data(), kKeyText<T, I>.size()), p += kKeyText<T, I>.size(),
    p = put_value(p, record.*(std::get<I>(WireSchema<T>::fields).member), scratch)),
   ...);
  return p;
}

template <WireRecord T>
char* put_record(char* p, const T& record, std::string& scratch) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(WireSchema<T>::fields)>>;
  p = put_fields(p, record, scratch, std::make_index_sequence<n>{});
  *p++ = '}';
  return p;
}

// Appends the records item_at(from) .. item_at(to - 1) to `out`, each after a comma but for the
// first when `first_alone`. Reserves room for the longest form first, so the text is never moved
// while it grows; pages of the reservation that stay unwritten are address space only.
template <WrittenDirectly T, typename ItemAt>
void append_records(std::string& out, const ItemAt& item_at, std::size_t from, std::size_t to, bool first_alone) {
  constexpr std::size_t kMax = max_record_bytes<T>();
  const std::size_t before = out.size();
  out.reserve(before + (to - from) * (kMax + 1));
  advise_huge_pages(out.data() + before, out.capacity() - before);
  char buffer[kMax + 1];
  std::string scratch;
  for (std::size_t i = from; i < to; ++i) {
    char* p = buffer;
    if (i != from || !first_alone) *p++ = ',';
    p = put_record(p, item_at(i), scratch);
    out.append(buffer, static_cast<std::size_t>(p - buffer));
  }
}

}  // namespace wire_direct
}  // namespace km
