#pragma once

// The one statement of a wire type from which both its JSON and its type description follow.
//
// A record type T states itself once, as a specialisation of WireSchema<T>:
//   name, doc   the type's name and documentation text
//   line        the line of the statement in records.h (__LINE__)
//   fields      a tuple of field(name, &T::member, doc), in the order of the JSON keys
// and an enumeration instead of `fields` has
//   variants    an array of enum_variant(name, value, doc), in declaration order
//   tag(v)      the value to look up among the variants
//   payload(v)  (only when each variant carries one text) that text
//
// The JSON writers (record_json.h, list_json.h) and the describer (type_describer.h) all walk
// that statement, and the described type of a field is derived from the C++ type of its member
// (std::optional is nullable, std::vector is a list, a type with a schema is a reference to it),
// so a field cannot be written without being described, in another place, or with another
// nullability.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "wire/type_description.h"

namespace km {

template <typename T>
struct WireSchema;

template <typename R, typename M>
struct FieldOf {
  using Record = R;
  using Member = M;
  std::string_view name;
  M R::*member;
  std::string_view doc;
};

template <typename R, typename M>
constexpr FieldOf<R, M> field(std::string_view name, M R::*member, std::string_view doc = {}) {
  return {name, member, doc};
}

template <typename E>
struct VariantOf {
  std::string_view name;
  E value;
  std::string_view doc;
};

template <typename E>
constexpr VariantOf<E> enum_variant(std::string_view name, E value, std::string_view doc = {}) {
  return {name, value, doc};
}

template <typename T>
concept WireRecord = requires { WireSchema<T>::fields; };
template <typename T>
concept WireEnum = requires(const T& v) {
  WireSchema<T>::variants;
  WireSchema<T>::tag(v);
};
template <typename T>
concept WireNamed = WireRecord<T> || WireEnum<T>;
template <typename T>
concept CarriesText = requires(const T& v) {
  { WireSchema<T>::payload(v) } -> std::convertible_to<std::string_view>;
};
// Lists of such a record are written by the direct writer below: it is the bulk of the largest
// replies, whose every point must cost as little as possible.
template <typename T>
concept WrittenDirectly = WireRecord<T> && WireSchema<T>::written_directly;

template <typename T>
inline constexpr bool kWrittenDirectlyList = false;
template <WrittenDirectly T>
inline constexpr bool kWrittenDirectlyList<std::vector<T>> = true;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Item = T;
};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
  using Item = T;
};

template <WireNamed T>
constexpr TypeIdentity wire_identity() {
  return TypeIdentity{WireSchema<T>::name, type_hash(WireSchema<T>::name)};
}

// The variant of an enumeration value; the first one for a value outside the table.
template <WireEnum T>
constexpr const auto& wire_variant(const T& v) {
  for (const auto& entry : WireSchema<T>::variants)
    if (entry.value == WireSchema<T>::tag(v)) return entry;
  return WireSchema<T>::variants[0];
}

// The variant whose name is exactly `name` (case-sensitive, nothing trimmed).
template <WireEnum T>
constexpr std::optional<decltype(WireSchema<T>::variants[0].value)> wire_variant_named(std::string_view name) {
  for (const auto& entry : WireSchema<T>::variants)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

// "commands/records.h:<line>:<column>", where the statements of the reply records stand.
std::string wire_site(int line);

}  // namespace km
