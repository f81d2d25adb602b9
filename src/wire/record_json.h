/*
 * Turns a value into JSON by choosing a branch from its type at compile time and recursing through
 * optionals, lists and record fields down to single values. The nested calls share one writer, so
 * members come out in the order of the record's field tuple. A directly written list bypasses that
 * recursion and is formatted as finished text.
 */
#pragma once

// The compact JSON text of any wire value, walked from its statement (wire_schema.h). Lists of a
// directly written record go to the list writer (list_json.h).

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "wire/list_json.h"
#include "wire/type_description.h"
#include "wire/wire_schema.h"
#include "json/json_writer.h"
#include "model/time_value.h"

namespace km {

template <typename T>
void write_json(JsonWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    write_string(w, v);
  } else if constexpr (std::is_same_v<T, TimeValue>) {
    write_string(w, format_rfc3339(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    w.Uint64(v);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>) {
    w.Uint(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    w.Int64(v);
  } else if constexpr (std::is_same_v<T, double>) {
    write_double(w, v);
  } else if constexpr (std::is_same_v<T, NothingType>) {
    w.Null();
  } else if constexpr (IsOptional<T>::value) {
    // Inside a record the key is already written by now, so an empty optional must still yield a
    // value.
    if (v) write_json(w, *v);
    else w.Null();
  } else if constexpr (IsVector<T>::value) {
    using Item = typename IsVector<T>::Item;
    if constexpr (kWrittenDirectlyList<T>) {
      std::string raw;
      append_json_list(raw, v);
      // The text is a complete array, so it goes in as one value, unescaped.
      w.RawValue(raw.data(), raw.size(), rapidjson::kArrayType);
    } else {
      w.StartArray();
      for (const Item& item : v) write_json(w, item);
      w.EndArray();
    }
  } else if constexpr (WireRecord<T>) {
    w.StartObject();
    std::apply(
        [&](const auto&... f) {
          ((w.Key(f.name.data(), static_cast<rapidjson::SizeType>(f.name.size())), write_json(w, v.*(f.member))), ...);
        },
        WireSchema<T>::fields);
    w.EndObject();
  } else {
    // Whatever matched no branch above must be an enum; other types stop the build here.
    static_assert(WireEnum<T>, "a wire type needs a WireSchema");
    const auto& entry = wire_variant(v);
    const auto name = static_cast<rapidjson::SizeType>(entry.name.size());
    // An enum type that carries text becomes a one-member object, {"name":"text"}; others become
    // the bare name.
    if constexpr (CarriesText<T>) {
      w.StartObject();
      w.Key(entry.name.data(), name);
      write_string(w, WireSchema<T>::payload(v));
      w.EndObject();
    } else {
      w.String(entry.name.data(), name);
    }
  }
}

// The compact JSON text of one value.
template <typename T>
std::string to_json(const T& value) {
  // At top level the list's text is the whole answer, so no writer is needed.
  if constexpr (kWrittenDirectlyList<T>) {
    std::string out;
    append_json_list(out, value);
    return out;
  } else {
    JsonBuffer buffer;
    JsonWriter writer(buffer);
    write_json(writer, value);
    return json_text(buffer);
  }
}

}  // namespace km
