#pragma once

// Byte-level decoding of FIT files: file headers, definition and data records (normal and
// compressed-timestamp headers, both byte orders, developer fields), closing CRCs, and the
// conversion of a data message's raw fields into the profile's names and units.
//
// The decoder reads one object at a time from the front of a byte buffer. It never reads past the
// buffer, nor past the data size a file header declares, and needs no memory beyond its own
// fixed-size state: objects that it hands out point into the input buffer and into the decoder,
// and stay valid until the next read_next or reset. The buffer must outlive them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/time_value.h"
#include "parser/fit/fit_profile.h"

namespace km::fit {

// An error of the decoder. `text` is a sentence fragment for the user, in lower case, that the
// caller places behind its own prefix.
struct FitError {
  std::string text;

  // An error about a value, made by a caller of the decoder: "value error: " and `text`.
  static FitError value_error(std::string_view text);
};

// A value or a FitError.
template <typename T>
class [[nodiscard]] FitResult {
 public:
  FitResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  FitResult(FitError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(v_); }
  const FitError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, FitError> v_;
};

struct FileHeader {
  std::uint8_t header_size = 0;  // 12 or 14
  std::uint8_t protocol_version = 0;
  std::uint16_t profile_version = 0;
  std::uint32_t data_size = 0;
};

struct FieldDefinition {
  std::uint8_t number = 0;
  std::uint8_t size = 0;       // bytes
  std::uint8_t base_type = 0;  // canonical base type code
};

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
  FitResult<FitObject> read_next(std::string_view& rest);

  // The data message read last. The caller may remove fields before decoding it.
  RawMessage& raw_message() { return raw_; }
  const FileHeader& header() const { return header_; }

  // Decodes `raw` into `out`, reusing out's storage. Values are in the profile's units; texts
  // are cut at their first NUL and made valid UTF-8 (U+FFFD for bad bytes).
  FitResult<std::monostate> decode(const RawMessage& raw, DecodedMessage& out) const;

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
    std::int16_t timestamp_index = -1;  // index of field 253 when it is a 4-byte value
    std::uint32_t record_size = 0;      // data bytes after the record header, developer fields included
    std::array<FieldDefinition, 255> fields{};
    std::array<const ProfileField*, 255> profile{};
    std::array<bool, 255> repeated{};  // a field number listed earlier in the same definition
  };
  enum class Phase { kHeader, kRecords, kCrc };

  FitResult<FitObject> read_file_header(std::string_view& rest);
  FitResult<FitObject> read_record(std::string_view& rest);
  FitResult<FitObject> read_definition(std::string_view& rest, std::uint8_t header);
  FitResult<FitObject> read_data_message(std::string_view& rest, std::uint8_t local_type,
                                         std::optional<std::uint32_t> header_timestamp);
  std::uint32_t compressed_timestamp(std::uint8_t header);
  FitResult<FitObject> read_file_crc(std::string_view& rest);
  std::optional<FitError> check_crcs(std::string_view file, std::uint8_t header_size) const;
  FitError error_at(std::string_view what) const;

  FitDecoderSettings settings_;
  Phase phase_ = Phase::kHeader;
  FileHeader header_;
  std::size_t offset_ = 0;       // bytes consumed since the decoder was made, for messages
  std::uint64_t data_left_ = 0;  // bytes of the current file's data not yet read
  std::uint32_t last_timestamp_ = 0;
  std::array<Definition, 16> definitions_{};
  RawMessage raw_;
};

}  // namespace km::fit
