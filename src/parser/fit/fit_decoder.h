#pragma once

// Byte-level decoding of FIT files: file headers, definition and data records (normal and
// compressed-timestamp headers, both byte orders, developer fields), closing CRCs, and the
// conversion of a data message's raw fields into the profile's names and units.
//
// FitDecoder (at the end) reads one object at a time from the front of a byte buffer. It never
// reads past the buffer, nor past the data size a file header declares, and needs no memory
// beyond its own fixed-size state: objects that it hands out point into the input buffer and into
// the decoder, and stay valid until the next read_next or reset. The buffer must outlive them.
//
// A data message it has read is taken in one of two ways, which give the same values:
//   1. Whole: raw_message() gives its fields as stored (RawMessage), and decode() turns them into
//      the profile's names and units (DecodedMessage). General, and it builds texts; for the few
//      messages of a file that are not records.
//   2. In place: data_field() settles once per definition where a field lies and how it reads
//      (FieldAccess); the inline readers fit_field_* then take its value straight from each
//      message's bytes (data_record()). For the records, a million of them in a large file.
// read_next() likewise has an inline fast path for a data message of a known definition; every
// other object, and every error, takes the long way in the .cpp.

#include <array>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "error/result.h"
#include "model/time_value.h"
#include "parser/fit/fit_byte_order.h"
#include "parser/fit/fit_frame.h"
#include "parser/fit/fit_profile.h"
#include "parser/fit/fit_wire.h"

namespace km::fit {

// Every error of the decoder is a ParseError whose message is a sentence fragment for the user,
// in lower case, that the caller places behind its own prefix.

// The error about a value, made by a caller of the decoder: "value error: " and `text`.
AppError value_error(std::string_view text);

struct FieldDefinition {
  std::uint8_t number = 0;
  std::uint8_t size = 0;       // bytes
  std::uint8_t base_type = 0;  // canonical base type code
};

// ---- 1. A data message whole: as stored, then decoded -------------------------------------------

// One field of a data message as stored. `bytes` points into the input buffer.
struct RawField {
  std::uint8_t number = 0;
  std::uint8_t base_type = 0;
  std::string_view bytes;
  const ProfileField* profile = nullptr;  // null when the profile carried here does not define it
};

// A data message as read, before decoding: its global message number and its fields, one entry
// per field number (the first of a number the definition lists twice), in definition order.
// Developer fields are not among them.
class RawMessage {
 public:
  std::uint16_t global_number() const { return global_number_; }
  // Null when the profile names no message of this number.
  const ProfileMessage* profile() const { return profile_; }
  bool big_endian() const { return big_endian_; }
  std::span<const RawField> fields() const { return {fields_.data(), count_}; }
  // The time of a compressed timestamp header, in seconds since the FIT epoch; empty for a
  // normal header.
  std::optional<std::uint32_t> header_timestamp() const { return header_timestamp_; }

  // Null when the message has no field of that number.
  const RawField* find(std::uint8_t number) const;
  // Whether the field holds its base type's invalid value (every element of it, for an array).
  bool is_invalid(const RawField& field) const;
  // Removes the field of that number; a number the message lacks is no matter.
  void remove(std::uint8_t number);

 private:
  friend class FitDecoder;
  bool has(std::uint8_t number) const { return (present_[number >> 6] >> (number & 63)) & 1u; }

  std::uint16_t global_number_ = 0;
  const ProfileMessage* profile_ = nullptr;
  bool big_endian_ = false;
  std::array<std::uint64_t, 4> present_{};  // field numbers among fields_
  std::optional<std::uint32_t> header_timestamp_;
  std::size_t count_ = 0;
  std::array<RawField, 255> fields_{};
};

struct FitInvalid {
  friend bool operator==(FitInvalid, FitInvalid) = default;
};

// Several values of one base type, still as stored (`bytes` points into the input buffer).
struct FitArray {
  std::uint8_t base_type = 0;
  bool big_endian = false;
  std::string_view bytes;
  std::size_t count = 0;

  friend bool operator==(const FitArray&, const FitArray&) = default;
};

// A decoded value: invalid, a date-time, a signed or unsigned integer, a float (every scaled
// number, and the float base types), a text (strings, and the names of enumeration values), or an
// array.
using FitValue = std::variant<FitInvalid, TimeValue, std::int64_t, std::uint64_t, double, std::string, FitArray>;

// Names are static texts; an array's bytes point into the input buffer.
struct DecodedField {
  std::string_view name;  // the profile's name; "unknown" for a field the profile does not define
  std::uint8_t number = 0;
  FitValue value;
};

struct DecodedMessage {
  std::uint16_t global_number = 0;
  std::string_view kind;  // the profile's message name; "unknown" when it names none
  // In definition order; then, when the message lacks them, the speed that a record's
  // compressed_speed_distance carries and the time of a compressed timestamp header.
  std::vector<DecodedField> fields;
};

// The decoder's conversion of a value to a 64-bit float: numbers of every width convert; a
// date-time, a text, an array and an invalid value give an empty result.
inline std::optional<double> fit_value_to_f64(const FitValue& value) {
  switch (value.index()) {
    case 2: return static_cast<double>(*std::get_if<std::int64_t>(&value));
    case 3: return static_cast<double>(*std::get_if<std::uint64_t>(&value));
    case 4: return *std::get_if<double>(&value);
    default: return std::nullopt;
  }
}

// ---- 2. Fields read in place ----------------------------------------------------------------------

// Where one field lies in the data messages of one definition, and how its bytes read, settled
// once per definition so that reading it from each message costs a few loads and no lookups.
// Made by FitDecoder::data_field; read with fit_field_number, fit_field_finite_or_nan,
// fit_field_time and fit_field_invalid, which give what decode(), fit_value_to_f64 and
// RawMessage::is_invalid give for that field.
struct FieldAccess {
  enum class Shape : std::uint8_t {
    kScalar,     // one element
    kArray,      // several elements: an array, or invalid when every element is
    kText,       // a string
    kMalformed,  // no bytes, or not a whole number of elements: always invalid
  };
  enum class Conversion : std::uint8_t {
    kInteger,        // the stored integer
    kScaledInteger,  // stored / scale - offset
    kFloat,          // the stored float
    kScaledFloat,    // stored / scale - offset
    kDateTime,       // seconds since the FIT epoch
    kEnumeration,    // a number only when the profile does not name it
  };

  // How fit_field_finite_or_nan reads the field: in one step for a number stored in the host's
  // byte order; kAbsent when there is never a number; kGeneric for every other case.
  enum class Load : std::uint8_t { kAbsent, kGeneric, kU8, kS8, kU16, kS16, kU32, kS32, kU64, kS64, kF32, kF64 };

  std::uint32_t offset = 0;  // from the first byte after the record header
  std::uint8_t size = 0;     // bytes of the field
  std::uint8_t element_size = 1;
  std::uint8_t base_type = 0;  // canonical base type code
  Shape shape = Shape::kMalformed;
  Conversion conversion = Conversion::kInteger;
  Load load = Load::kGeneric;
  bool scaled = false;  // whether load results take `/ scale - value_offset`
  bool is_signed = false;
  bool big_endian = false;
  std::uint64_t invalid_bits = 0;
  double scale = 1.0;
  double value_offset = 0.0;
  const ProfileField* profile = nullptr;
};

namespace detail {

inline std::int64_t sign_extend(std::uint64_t v, std::size_t size) {
  if (size >= 8) return static_cast<std::int64_t>(v);
  const unsigned shift = static_cast<unsigned>(64 - 8 * size);
  return static_cast<std::int64_t>(v << shift) >> shift;
}

inline double float_of_bits(std::uint64_t bits, std::size_t size) {
  if (size == 4) {
    float f;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &b, sizeof f);
    return f;
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// fit_field_number for the fields whose Load is kGeneric.
std::optional<double> field_number_generic(const FieldAccess& field, std::string_view record);

inline constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

template <typename T>
[[gnu::always_inline]] inline double load_number(const FieldAccess& field, const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    Bits bits;
    std::memcpy(&bits, p, sizeof bits);
    if (bits == field.invalid_bits) return kNoNumber;
  } else {
    if (static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v)) == field.invalid_bits) return kNoNumber;
  }
  const auto d = static_cast<double>(v);
  return field.scaled ? d / field.scale - field.value_offset : d;
}

// The instant of a date_time count stored in the field's base type; empty when none matches.
std::optional<TimeValue> date_time_of_bits(const FieldAccess& field, std::uint64_t bits);

}  // namespace detail

// The field's value in `record` (the bytes after a data message's record header, which must
// hold the definition's record size) as decode() followed by fit_value_to_f64 gives it.
inline std::optional<double> fit_field_number(const FieldAccess& field, std::string_view record) {
  return detail::field_number_generic(field, record);
}

// fit_field_number when it is finite; NaN when it is empty or not finite. For callers that keep
// finite numbers only, in a few instructions and with no std::optional to pass through memory.
// Inlined into each caller, so that each field read has its own, well-predicted dispatch.
[[gnu::always_inline]] inline double fit_field_finite_or_nan(const FieldAccess& field, std::string_view record) {
  const char* p = record.data() + field.offset;
  using L = FieldAccess::Load;
  double v = detail::kNoNumber;
  switch (field.load) {
    case L::kAbsent: return detail::kNoNumber;
    case L::kGeneric: {
      const std::optional<double> n = detail::field_number_generic(field, record);
      v = n ? *n : detail::kNoNumber;
      break;
    }
    case L::kU8: v = detail::load_number<std::uint8_t>(field, p); break;
    case L::kS8: v = detail::load_number<std::int8_t>(field, p); break;
    case L::kU16: v = detail::load_number<std::uint16_t>(field, p); break;
    case L::kS16: v = detail::load_number<std::int16_t>(field, p); break;
    case L::kU32: v = detail::load_number<std::uint32_t>(field, p); break;
    case L::kS32: v = detail::load_number<std::int32_t>(field, p); break;
    case L::kU64: v = detail::load_number<std::uint64_t>(field, p); break;
    case L::kS64: v = detail::load_number<std::int64_t>(field, p); break;
    case L::kF32: v = detail::load_number<float>(field, p); break;
    case L::kF64: v = detail::load_number<double>(field, p); break;
  }
  return std::isfinite(v) ? v : detail::kNoNumber;
}

// fit_field_time stored in `out`, true when it is not empty; `out` is left as it is otherwise.
// Stores the value where the caller keeps it, with no std::optional passed through memory.
inline bool fit_field_time_into(const FieldAccess& field, std::string_view record, TimeValue& out) {
  if (field.shape != FieldAccess::Shape::kScalar || field.conversion != FieldAccess::Conversion::kDateTime) {
    return false;
  }
  const std::uint64_t bits = load_uint(record.data() + field.offset, field.element_size, field.big_endian);
  if (bits == field.invalid_bits) return false;
  // Unsigned counts of up to 32 bits always fit; the others are checked.
  if (!field.is_signed && field.element_size <= 4) {
    out = TimeValue::from_unix_in_range(static_cast<std::uint64_t>(kEpochUnixSeconds) + bits);
    return true;
  }
  const auto time = detail::date_time_of_bits(field, bits);
  if (time) out = *time;
  return time.has_value();
}

// The date-time that decode() gives for the field in `record`; empty when it gives none.
inline std::optional<TimeValue> fit_field_time(const FieldAccess& field, std::string_view record) {
  TimeValue time;
  if (!fit_field_time_into(field, record, time)) return std::nullopt;
  return time;
}

// RawMessage::is_invalid for the field in `record`.
inline bool fit_field_invalid(const FieldAccess& field, std::string_view record) {
  const char* p = record.data() + field.offset;
  switch (field.shape) {
    case FieldAccess::Shape::kMalformed: return true;
    case FieldAccess::Shape::kText: return field.size == 0 || *p == '\0';
    case FieldAccess::Shape::kScalar:
    case FieldAccess::Shape::kArray:
      for (std::size_t at = 0; at < field.size; at += field.element_size) {
        if (load_uint(p + at, field.element_size, field.big_endian) != field.invalid_bits) return false;
      }
      return true;
  }
  return true;
}

// ---- Counting by the framing alone ---------------------------------------------------------------

// How many data messages of global message number `global` the chained files of `bytes` hold, by
// their record headers and definitions alone: no field is read, no CRC checked. The walk stops at
// the first record that does not frame (no definition, cut short, an unknown byte order), so for
// a buffer that decodes the count is exact and for any other it is what comes before the damage.
// Never reads outside `bytes`; fixed-size state.
std::uint64_t count_data_messages(std::string_view bytes, std::uint16_t global);

// ---- The decoder --------------------------------------------------------------------------------

enum class FitObject { kFileHeader, kDefinition, kDataMessage, kFileCrc };

struct FitDecoderSettings {
  // Check the header CRC (when present and not zero) and the file CRC; a mismatch is an error.
  bool check_crc = true;
};

// The state of decoding one buffer.
class FitDecoder {
 public:
  explicit FitDecoder(FitDecoderSettings settings = {}) : settings_(settings) {}

  // Reads the object at the front of `rest` and moves `rest` past it. After a kDataMessage the
  // message is in raw_message(); after a kFileHeader the header is in header(). On error `rest`
  // is unspecified and the decoder should be dropped.
  Result<FitObject> read_next(std::string_view& rest) {
    // Most objects are data messages with a normal header and a definition already read: those
    // are taken here, with the same checks; everything else, errors included, takes the long way.
    if (phase_ == Phase::kRecords && data_left_ != 0 && !rest.empty()) {
      const auto header = static_cast<std::uint8_t>(rest[0]);
      if ((header & (kRecordHeaderCompressedTime | kRecordHeaderDefinition)) == 0) {
        const std::uint8_t local_type = header & kRecordHeaderLocalTypeMask;
        const Definition& d = definitions_[local_type];
        const std::size_t size = 1 + std::size_t{d.record_size};
        if (d.defined && data_left_ >= size && rest.size() >= size) {
          return take_data_message(rest, local_type, std::nullopt);
        }
      }
    }
    return read_next_object(rest);
  }

  // 1. The data message read last, whole. The caller may remove fields before decoding it.
  // Built on first use, so that a caller reading fields through data_field() pays nothing for it.
  RawMessage& raw_message();

  // 2. The data message read last, in place, without building raw_message(): its global message
  // number, its local message type, its bytes after the record header (developer fields
  // included) and the time of a compressed timestamp header.
  std::uint16_t data_global_number() const { return definitions_[data_local_type_].global_number; }
  std::uint8_t data_local_type() const { return data_local_type_; }
  std::string_view data_record() const { return data_record_; }
  std::optional<std::uint32_t> data_header_timestamp() const { return data_header_timestamp_; }
  // The same for every data message read through one definition, and different for messages
  // of different definitions (a redefinition of the local type included). Never 0.
  std::uint64_t data_definition_id() const { return definitions_[data_local_type_].id; }
  // The first field of that number in the definition of the data message read last; empty when
  // the definition lists none. Its access stays valid for every message of that definition.
  std::optional<FieldAccess> data_field(std::uint8_t number) const;
  const FileHeader& header() const { return header_; }

  // Decodes `raw` into `out`, reusing out's storage. Values are in the profile's units; texts
  // are cut at their first NUL and made valid UTF-8 (U+FFFD for bad bytes).
  Result<std::monostate> decode(const RawMessage& raw, DecodedMessage& out) const;

  // Forgets the definitions and the timestamp carried between messages, so that what follows
  // starts as a file of its own.
  void reset();

 private:
  struct Definition {
    bool defined = false;
    std::uint16_t global_number = 0;
    const ProfileMessage* profile_message = nullptr;
    bool big_endian = false;
    std::uint8_t field_count = 0;
    std::uint64_t id = 0;
    std::int16_t timestamp_index = -1;  // index of field 253 when it is a 4-byte value
    std::uint32_t timestamp_offset = 0;  // of that field, in the record after its header
    std::uint32_t record_size = 0;      // data bytes after the record header, developer fields included
    std::array<FieldDefinition, 255> fields{};
    std::array<const ProfileField*, 255> profile{};
    std::array<bool, 255> repeated{};  // a field number listed earlier in the same definition
  };
  enum class Phase { kHeader, kRecords, kCrc };

  Result<FitObject> read_file_header(std::string_view& rest);
  Result<FitObject> read_record(std::string_view& rest);
  Result<FitObject> read_definition(std::string_view& rest, std::uint8_t header);
  Result<FitObject> read_next_object(std::string_view& rest);
  // A data message whose definition is read and whose bytes are all there.
  FitObject take_data_message(std::string_view& rest, std::uint8_t local_type,
                              std::optional<std::uint32_t> header_timestamp) {
    const Definition& d = definitions_[local_type];
    const std::size_t size = 1 + std::size_t{d.record_size};
    data_local_type_ = local_type;
    data_record_ = std::string_view(rest.data() + 1, d.record_size);
    data_header_timestamp_ = header_timestamp;
    raw_built_ = false;
    if (header_timestamp) {
      last_timestamp_ = *header_timestamp;
    } else if (d.timestamp_index >= 0) {
      const auto t =
          static_cast<std::uint32_t>(load_uint(data_record_.data() + d.timestamp_offset, 4, d.big_endian));
      if (t != invalid::kUint32) last_timestamp_ = t;
    }
    rest.remove_prefix(size);
    offset_ += size;
    data_left_ -= size;
    return FitObject::kDataMessage;
  }
  Result<FitObject> read_data_message(std::string_view& rest, std::uint8_t local_type,
                                         std::optional<std::uint32_t> header_timestamp);
  std::uint32_t compressed_timestamp(std::uint8_t header);
  Result<FitObject> read_file_crc(std::string_view& rest);
  AppError error_at(std::string_view what) const;

  FitDecoderSettings settings_;
  Phase phase_ = Phase::kHeader;
  FileHeader header_;
  std::size_t offset_ = 0;       // bytes consumed since the decoder was made, for messages
  std::uint64_t data_left_ = 0;  // bytes of the current file's data not yet read
  std::uint32_t last_timestamp_ = 0;
  std::array<Definition, 16> definitions_{};
  std::uint64_t definitions_read_ = 0;
  std::uint8_t data_local_type_ = 0;
  std::string_view data_record_;
  std::optional<std::uint32_t> data_header_timestamp_;
  bool raw_built_ = true;
  RawMessage raw_;
};

}  // namespace km::fit
