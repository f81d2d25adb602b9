#pragma once

// Messages for the encoder tests, built field by field from the encoder's value checks: each
// field its bytes, its definition number and its base type.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.h"
#include "parser/fit/fit_byte_order.h"
#include "parser/fit/fit_encoder.h"
#include "parser/fit/fit_wire.h"

namespace km::test {

// One encoded field: its value's bytes as the base type says (multi-byte values little-endian),
// the field definition number of the FIT profile, and the base type number.
struct FitField {
  std::uint8_t number = 0;
  std::uint8_t base_type = 0;
  std::string bytes;

  friend bool operator==(const FitField&, const FitField&) = default;
};

// A message under construction; the list order is the field order of definition and data.
using FitFieldList = std::vector<FitField>;

inline FitField fixed_field(std::uint8_t number, std::uint8_t base_type, std::uint64_t value, std::size_t size) {
  FitField f;
  f.number = number;
  f.base_type = base_type;
  fit::append_le(f.bytes, value, size);
  return f;
}

// Field constructors, each given the field definition number first. A failing constructor returns
// the ExportError of the encoder's value check and no field.

inline FitField fit_enum_field(std::uint8_t number, std::uint8_t value) {
  return fixed_field(number, fit::base::kEnum, value, 1);
}

inline Result<FitField> fit_u8_field(std::uint8_t number, std::uint16_t value, std::string_view name) {
  Result<std::uint8_t> v = fit_u8_value(value, name);
  if (!v) return v.error();
  return fixed_field(number, fit::base::kUint8, *v, 1);
}

inline FitField fit_u16_field(std::uint8_t number, std::uint16_t value) {
  return fixed_field(number, fit::base::kUint16, value, 2);
}

inline FitField fit_u32_field(std::uint8_t number, std::uint32_t value) {
  return fixed_field(number, fit::base::kUint32, value, 4);
}

inline FitField fit_sint32_field(std::uint8_t number, std::int32_t value) {
  return fixed_field(number, fit::base::kSint32, static_cast<std::uint32_t>(value), 4);
}

inline Result<FitField> fit_scaled_u32_field(std::uint8_t number, double value, double scale, double offset,
                                             std::string_view name) {
  Result<std::uint32_t> v = fit_scaled_u32_value(value, scale, offset, name);
  if (!v) return v.error();
  return fixed_field(number, fit::base::kUint32, *v, 4);
}

// The UTF-8 bytes and a terminating 0.
inline Result<FitField> fit_string_field(std::uint8_t number, std::string_view text) {
  if (auto error = fit_string_error(text)) return *error;
  FitField f;
  f.number = number;
  f.base_type = fit::base::kString;
  f.bytes.append(text);
  f.bytes.push_back('\0');
  return f;
}

inline void push_fit_field(FitFieldList& fields, FitField field) { fields.push_back(std::move(field)); }

// The message of `fields`, through write_fit_message with their triples and bytes.
inline void write_fit_message(FitEncoder& encoder, std::uint16_t global, const FitFieldList& fields) {
  std::vector<FitFieldDef> defs;
  defs.reserve(fields.size());
  std::string data;
  for (const FitField& f : fields) {
    defs.push_back({f.number, static_cast<std::uint8_t>(f.bytes.size()), f.base_type});
    data += f.bytes;
  }
  km::write_fit_message(encoder, global, defs, data);
}

}  // namespace km::test
