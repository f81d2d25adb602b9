/*
 * Maps a C++ type to a DescribedType at compile time: primitives directly, optionals and vectors
 * by recursing into their item, and types with a schema through the collection. That last path
 * calls back into describe_named, which walks the schema's statement and calls describe again for
 * each member type. Describing one record therefore also registers the named types its fields lead
 * to.
 */
#pragma once

// The type description of any wire type, read from its statement (wire_schema.h): what the
// page's bindings are generated from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "wire/type_description.h"
#include "wire/wire_schema.h"
#include "model/time_value.h"

namespace km {

template <typename T>
DescribedType describe(TypeCollection& types);

template <WireNamed T>
NamedType describe_named(TypeCollection& types) {
  using S = WireSchema<T>;
  NamedType out{wire_identity<T>(), S::doc, wire_site(S::line), RecordDefinition{}};
  if constexpr (WireRecord<T>) {
    RecordDefinition record;
    // The comma fold runs left to right, so the definitions keep the order of the statement's
    // tuple.
    std::apply(
        [&](const auto&... f) {
          (record.fields.push_back(
               FieldDefinition{f.name, f.doc, describe<typename std::remove_cvref_t<decltype(f)>::Member>(types)}),
           ...);
        },
        S::fields);
    out.definition = std::move(record);
  } else {
    EnumDefinition enumeration;
    for (const auto& entry : S::variants) {
      VariantDefinition v{entry.name, entry.doc, {}};
      // Asked of the type, not of the variant: either each variant gets one text payload or none
      // does.
      if constexpr (CarriesText<T>) v.payload.push_back(DescribedType{Primitive::Text});
      enumeration.variants.push_back(std::move(v));
    }
    out.definition = std::move(enumeration);
  }
  return out;
}

template <typename T>
DescribedType describe(TypeCollection& types) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TimeValue>) {
    return {Primitive::Text};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {Primitive::Boolean};
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "unsigned size is 64 bits wide");
    return {Primitive::UnsignedSize};
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return {Primitive::Unsigned16};
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return {Primitive::Unsigned32};
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return {Primitive::Signed64};
  } else if constexpr (std::is_same_v<T, double>) {
    return {Primitive::Float64};
  } else if constexpr (std::is_same_v<T, NothingType>) {
    return {NothingType{}};
  } else if constexpr (IsOptional<T>::value) {
    // Wrappers nest from the outside in: an optional vector of double becomes nullable, list,
    // Float64.
    return nullable_of(describe<typename IsOptional<T>::Item>(types));
  } else if constexpr (IsVector<T>::value) {
    return list_of(describe<typename IsVector<T>::Item>(types));
  } else {
    static_assert(WireNamed<T>, "a wire type needs a WireSchema");
    // The lambda runs only on the first registration. Later uses, and a type that refers to
    // itself, get the reference without another walk, which ends the recursion.
    return {types.add(wire_identity<T>(), [](TypeCollection& c) { return describe_named<T>(c); })};
  }
}
}  // namespace km
