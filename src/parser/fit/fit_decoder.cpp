/*
 * Turns a run of FIT bytes into file headers, definitions, data messages and file CRCs, one object
 * for each successful call, and can go on to a further file that follows the first. A definition
 * fills the slot of its local message type, and later data messages are measured and split by that
 * slot, so definitions must come first. The fields of a data message are split out only when asked
 * for, as views of the record's bytes, and decoding then gives them names, units and instants. For
 * single fields there is a shorter way that describes where a value lies and how to convert it,
 * under the same rules as full decoding. Counting messages is a separate walk that uses none of
 * the decoder's state.
 */
#include "parser/fit/fit_decoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "model/utf8.h"
#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_wire.h"

namespace km::fit {
namespace {

constexpr std::string_view kUnknownName = "unknown";
constexpr std::string_view kTimestampName = "timestamp";  // field 253 of every message
// A compressed header holds the local type in bits 5 and 6 and the time offset in the low five
// bits, so it can name local types 0 to 3 only. The header 0xA7 gives type (0xA7 >> 5) & 3 = 1 and
// offset 7.
constexpr std::uint8_t kCompressedLocalTypeShift = 5;
constexpr std::uint8_t kCompressedLocalTypeMask = 0x03;
constexpr std::uint8_t kCompressedTimeOffsetMask = 0x1F;
constexpr std::uint32_t kCompressedTimeRollover = 0x20;
// The higher bits of a code are dropped for the lookup, so 0x84 and 0x04 both lead to entry 4.
constexpr std::uint8_t kBaseTypeNumberMask = 0x1F;

// Base types by their number (the low five bits of the code).
struct BaseTypeInfo {
  std::uint8_t code;
  std::uint8_t size;
  bool is_signed;
  bool is_float;
};
// The position in this table is the base type number, so the order must not change. The five bits
// of the mask can reach 31, beyond the last entry.
constexpr BaseTypeInfo kBaseTypes[] = {
    {base::kEnum, 1, false, false},    {base::kSint8, 1, true, false},    {base::kUint8, 1, false, false},
    {base::kSint16, 2, true, false},   {base::kUint16, 2, false, false},  {base::kSint32, 4, true, false},
    {base::kUint32, 4, false, false},  {base::kString, 1, false, false},  {base::kFloat32, 4, false, true},
    {base::kFloat64, 8, false, true},  {base::kUint8z, 1, false, false},  {base::kUint16z, 2, false, false},
    {base::kUint32z, 4, false, false}, {base::kByte, 1, false, false},    {base::kSint64, 8, true, false},
    {base::kUint64, 8, false, false},  {base::kUint64z, 8, false, false},
};
constexpr std::size_t kBaseTypeCount = std::size(kBaseTypes);

// Makes no range check. read_definition refuses numbers past the end of the table before it stores
// a field, which keeps the later lookups within bounds.
const BaseTypeInfo& base_info(std::uint8_t code) { return kBaseTypes[code & kBaseTypeNumberMask]; }

using detail::sign_extend;

// The stored integer's invalid pattern, per base type, as an unsigned number of the type's size.
std::uint64_t invalid_pattern(std::uint8_t code) {
  switch (code) {
    case base::kEnum: return invalid::kEnum;
    // The cast to the unsigned type of the same width gives a pattern that can be compared with
    // what load_uint returns, whose unused high bits are zero.
    case base::kSint8: return static_cast<std::uint8_t>(invalid::kSint8);
    case base::kUint8: return invalid::kUint8;
    case base::kSint16: return static_cast<std::uint16_t>(invalid::kSint16);
    case base::kUint16: return invalid::kUint16;
    case base::kSint32: return static_cast<std::uint32_t>(invalid::kSint32);
    case base::kUint32: return invalid::kUint32;
    // All bits set is a NaN, which compares unequal even to itself, so floats are tested by their
    // bits and not as numbers.
    case base::kFloat32: return 0xFFFFFFFFu;
    case base::kFloat64: return 0xFFFFFFFFFFFFFFFFull;
    case base::kUint8z: return invalid::kUint8z;
    case base::kUint16z: return invalid::kUint16z;
    case base::kUint32z: return invalid::kUint32z;
    case base::kByte: return invalid::kByte;
    case base::kSint64: return static_cast<std::uint64_t>(invalid::kSint64);
    case base::kUint64: return invalid::kUint64;
    case base::kUint64z: return invalid::kUint64z;
    // Strings end up here. They have no usable pattern, so callers must look for kString before
    // they rely on the result.
    default: return 0;
  }
}

double to_float(std::uint64_t bits, std::size_t size) { return detail::float_of_bits(bits, size); }

// A string field: up to the first NUL, made valid UTF-8.
std::string decode_text(std::string_view bytes) {
  const auto nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  return is_valid_utf8(bytes) ? std::string(bytes) : to_valid_utf8(bytes);
}

void append_number(std::string& out, std::uint64_t v, int base = 10) {
  // Room for the 20 decimal digits of the largest 64-bit number. Base 8 and above fit as well,
  // while base 2 would not.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  out.append(buf, r.ptr);
}

// Pads to four digits and uses capitals: 0x2f becomes "0x002F".
std::string hex16(std::uint16_t v) {
  std::string s = "0x";
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  s.append(static_cast<std::size_t>(4 - (r.ptr - buf)), '0');
  for (char* c = buf; c != r.ptr; ++c) s += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
  return s;
}

// A stored date_time count as an instant; empty when no instant matches it. 64-bit base types
// can hold counts that no instant matches.
std::optional<TimeValue> date_time_of(std::uint64_t bits, const BaseTypeInfo& info) {
  // An unsigned count above INT64_MAX would turn negative in this cast. The range test below
  // refuses it before the number is used.
  const std::int64_t seconds = info.is_signed ? sign_extend(bits, info.size) : static_cast<std::int64_t>(bits);
  std::int64_t unix_seconds = 0;
  const bool fits = (info.is_signed || bits <= static_cast<std::uint64_t>(INT64_MAX)) &&
                    !__builtin_add_overflow(kEpochUnixSeconds, seconds, &unix_seconds);
  return fits ? TimeValue::from_unix(unix_seconds) : std::nullopt;
}

// One stored scalar, with the profile's meaning applied, written into `out`.
void assign_scalar(FitValue& out, const RawField& field, std::uint64_t bits) {
  const BaseTypeInfo& info = base_info(field.base_type);
  // The test is on the stored bits, before any scaling, since a scaled invalid pattern would look
  // like an ordinary value.
  if (bits == invalid_pattern(info.code)) {
    out.emplace<FitInvalid>();
    return;
  }
  const ProfileField* profile = field.profile;
  if (info.is_float) {
    double v = to_float(bits, info.size);
    if (profile && profile->kind == ValueKind::kNumber) v = v / profile->scale - profile->offset;
    out.emplace<double>(v);
    return;
  }
  if (profile) {
    switch (profile->kind) {
      case ValueKind::kDateTime: {
        // The count is seconds from the FIT epoch, so a stored 0 stands for the epoch itself. A
        // count without an instant becomes invalid rather than a plain number.
        if (auto t = date_time_of(bits, info)) {
          out.emplace<TimeValue>(*t);
        } else {
          out.emplace<FitInvalid>();
        }
        return;
      }
      case ValueKind::kNumber:
        // A number with scale 1 and offset 0 skips this branch and stays an integer below, which
        // keeps large 64-bit values exact where a double would round them.
        if (profile->scale != 1.0 || profile->offset != 0.0) {
          const double raw = info.is_signed ? static_cast<double>(sign_extend(bits, info.size)) : static_cast<double>(bits);
          // The offset is in the final unit and so comes off after the division: with scale 5 and
          // offset 500, a stored 2600 gives 2600 / 5 - 500 = 20.
          out.emplace<double>(raw / profile->scale - profile->offset);
          return;
        }
        break;
      case ValueKind::kText: break;
      default:
        // Names are looked up by unsigned value. A signed field, or a value that has no name,
        // falls through and keeps its number.
        if (!info.is_signed) {
          if (auto name = profile_enum_name(profile->kind, bits)) {
            out.emplace<std::string>(*name);
            return;
          }
        }
        break;
    }
  }
  if (info.is_signed) {
    out.emplace<std::int64_t>(sign_extend(bits, info.size));
  } else {
    out.emplace<std::uint64_t>(bits);
  }
}

// Kinds not listed here count as enumerations, just as the default case of assign_scalar treats
// them. A new kind that is not one must be added in both places.
bool is_enumeration(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNumber:
    case ValueKind::kDateTime:
    case ValueKind::kText: return false;
    default: return true;
  }
}

// The one-step load for a field, when it has one.
FieldAccess::Load fast_load(const FieldAccess& a) {
  using L = FieldAccess::Load;
  using C = FieldAccess::Conversion;
  // kAbsent is for fields that yield no plain number: text, arrays, malformed fields and dates. It
  // has to agree with field_number_generic, which returns nothing for the same ones.
  if (a.shape != FieldAccess::Shape::kScalar) return L::kAbsent;
  if (a.conversion == C::kDateTime) return L::kAbsent;
  // An enumeration needs a name lookup before its number may be used, which a bare load cannot do.
  if (a.conversion == C::kEnumeration) return L::kGeneric;
  // A one-step load reads in the processor's own byte order, so fields stored in the other order
  // go the generic way. One-byte fields follow the same rule.
  if (a.big_endian != (std::endian::native == std::endian::big)) return L::kGeneric;
  if (std::endian::native != std::endian::little && std::endian::native != std::endian::big) return L::kGeneric;
  const bool is_float = a.conversion == C::kFloat || a.conversion == C::kScaledFloat;
  switch (a.element_size) {
    case 1: return a.is_signed ? L::kS8 : L::kU8;
    case 2: return a.is_signed ? L::kS16 : L::kU16;
    case 4: return is_float ? L::kF32 : (a.is_signed ? L::kS32 : L::kU32);
    case 8: return is_float ? L::kF64 : (a.is_signed ? L::kS64 : L::kU64);
    default: return L::kGeneric;
  }
}

// The extent of a definition record: its record header and the bytes after it up to its last
// field definition. Offsets count from the record header.
struct DefinitionFrame {
  enum class Status { kFramed, kShort, kUnknownByteOrder };
  static constexpr std::size_t kFieldsOffset = kDefinitionFieldsOffset;

  // Starts as kShort so that a return before the last length check reports a short record.
  Status status = Status::kShort;
  std::uint8_t architecture = 0;
  std::uint16_t global = 0;
  std::uint8_t field_count = 0;
  std::uint8_t developer_count = 0;
  std::size_t developer_offset = 0;  // of the first developer field definition, where there are any
  std::size_t size = 0;              // the whole record

  bool big_endian() const { return architecture == kArchitectureBigEndian; }
  // The bytes the developer fields take in a data message of this definition.
  std::uint32_t developer_size(const char* record) const {
    // Needs a framed definition, since it reads each developer field's size from the record
    // without checking its length. With no developer fields the loop does not run and the unset
    // offset is not used.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < developer_count; ++i) {
      total += static_cast<std::uint8_t>(record[developer_offset + i * kFieldDefinitionSize + kFieldDefinitionSizeOffset]);
    }
    return total;
  }
  // The bytes of a data message of this definition, after its record header.
  std::uint32_t record_size(const char* record) const {
    // Repeated fields count too, because their bytes are present in each data message. Fields of 4
    // and 1 bytes with a developer field of 2 give 7. At most 2 * 255 * 255 = 130050, well within
    // 32 bits.
    std::uint32_t total = developer_size(record);
    for (std::size_t i = 0; i < field_count; ++i) {
      total += static_cast<std::uint8_t>(record[kFieldsOffset + i * kFieldDefinitionSize + kFieldDefinitionSizeOffset]);
    }
    return total;
  }
};

// Frames the definition record at `record`, whose header is `header`, within `available` bytes;
// reads nothing past them. A frame that is not kFramed holds what was read before it stopped.
DefinitionFrame frame_definition(const char* record, std::size_t available, std::uint8_t header) {
  DefinitionFrame f;
  // The fixed part must be there before the architecture, global number and field count are read
  // from it.
  if (available < DefinitionFrame::kFieldsOffset) return f;
  f.architecture = static_cast<std::uint8_t>(record[kDefinitionArchitectureOffset]);
  // The byte order is settled first, because the global number that follows is stored in it.
  if (f.architecture != kArchitectureLittleEndian && f.architecture != kArchitectureBigEndian) {
    f.status = DefinitionFrame::Status::kUnknownByteOrder;
    return f;
  }
  f.global = static_cast<std::uint16_t>(load_uint(record + kDefinitionGlobalOffset, 2, f.big_endian()));
  f.field_count = static_cast<std::uint8_t>(record[kDefinitionFieldCountOffset]);
  f.size = DefinitionFrame::kFieldsOffset + std::size_t{f.field_count} * kFieldDefinitionSize;
  if ((header & kRecordHeaderDeveloperData) != 0) {
    // The developer count is one byte after the last field definition, so the size grows in two
    // steps with a check before that byte is read. With 2 fields and 1 developer field the size
    // goes 6 + 2 * 3 = 12, then 13, then 16, and the developer definitions start at 13.
    f.size += 1;
    if (available < f.size) return f;
    f.developer_count = static_cast<std::uint8_t>(record[f.size - 1]);
    f.developer_offset = f.size;
    f.size += std::size_t{f.developer_count} * kFieldDefinitionSize;
  }
  if (available >= f.size) f.status = DefinitionFrame::Status::kFramed;
  return f;
}

}  // namespace

namespace detail {

std::optional<double> field_number_generic(const FieldAccess& field, std::string_view record) {
  if (field.shape != FieldAccess::Shape::kScalar) return std::nullopt;
  // No length check is made, so `record` must be a data message of the definition that `field` was
  // described from.
  const std::uint64_t bits = load_uint(record.data() + field.offset, field.element_size, field.big_endian);
  if (bits == field.invalid_bits) return std::nullopt;
  using C = FieldAccess::Conversion;
  switch (field.conversion) {
    case C::kInteger:
      return field.is_signed ? static_cast<double>(sign_extend(bits, field.element_size)) : static_cast<double>(bits);
    case C::kScaledInteger: {
      const double raw =
          field.is_signed ? static_cast<double>(sign_extend(bits, field.element_size)) : static_cast<double>(bits);
      return raw / field.scale - field.value_offset;
    }
    case C::kFloat: return to_float(bits, field.element_size);
    case C::kScaledFloat: return to_float(bits, field.element_size) / field.scale - field.value_offset;
    case C::kDateTime: return std::nullopt;
    case C::kEnumeration:
      // A value with a name decodes to text and so has no number. One without a name is given as
      // its number, as in assign_scalar.
      if (profile_enum_name(field.profile->kind, bits)) return std::nullopt;
      return static_cast<double>(bits);
  }
  return std::nullopt;
}

std::optional<TimeValue> date_time_of_bits(const FieldAccess& field, std::uint64_t bits) {
  return date_time_of(bits, base_info(field.base_type));
}

}  // namespace detail

// Walks the records by size alone and decodes no values. Bytes that cannot be followed end the
// walk, and the count reached by then is returned without an error.
std::uint64_t count_data_messages(std::string_view bytes, std::uint16_t global) {
  struct Local {
    bool defined = false;
    bool counted = false;
    std::uint32_t record_size = 0;  // data bytes after the record header
  };
  std::uint64_t count = 0;
  std::string_view rest = bytes;
  while (true) {
    const FileFrame file = frame_file(rest);
    // Also the normal way out, once the last file has been passed and nothing is left to frame.
    if (file.status != FileFrame::Status::kFramed) return count;
    // Each file starts without definitions, so a data message cannot be measured by one from the
    // file before.
    std::array<Local, 16> locals{};
    const char* q = rest.data() + file.header.header_size;
    std::size_t data_left = file.header.data_size;
    while (data_left > 0) {
      const auto header = static_cast<std::uint8_t>(q[0]);
      std::uint8_t local_type = header & kRecordHeaderLocalTypeMask;
      // Must be tested before the definition bit, since in a compressed header the bits below the
      // top one hold the local type and time offset.
      if (header & kRecordHeaderCompressedTime) {
        local_type = static_cast<std::uint8_t>((header >> kCompressedLocalTypeShift) & kCompressedLocalTypeMask);
      } else if (header & kRecordHeaderDefinition) {
        const DefinitionFrame frame = frame_definition(q, data_left, header);
        if (frame.status != DefinitionFrame::Status::kFramed) return count;
        const std::size_t size = frame.size;
        // The size is worked out once here, so each data message costs just a lookup. A later
        // definition of the same local type replaces the entry.
        locals[local_type] = Local{true, frame.global == global, frame.record_size(q)};
        q += size;
        data_left -= size;
        continue;
      }
      const Local& l = locals[local_type];
      // The loop condition leaves at least the header byte, so the subtraction cannot wrap below
      // zero.
      if (!l.defined || data_left - 1 < l.record_size) return count;
      count += l.counted ? 1 : 0;
      q += 1 + std::size_t{l.record_size};
      data_left -= 1 + std::size_t{l.record_size};
    }
    rest.remove_prefix(static_cast<std::size_t>(file.size()));
  }
}

// For errors told without a byte position, unlike error_at.
AppError value_error(std::string_view text) { return AppError::parse("value error: " + std::string(text)); }

const RawField* RawMessage::find(std::uint8_t number) const {
  // Numbers are unique within a message, as raw_message keeps only the first of repeated fields.
  // The returned pointer is into the message's own array and no longer holds once a field is
  // removed or another message is built.
  if (!has(number)) return nullptr;
  for (std::size_t i = 0; i < count_; ++i) {
    if (fields_[i].number == number) return &fields_[i];
  }
  return nullptr;
}

bool RawMessage::is_invalid(const RawField& field) const {
  const BaseTypeInfo& info = base_info(field.base_type);
  // A size that is no whole number of elements counts as invalid: 3 bytes of a 2-byte type, for
  // example.
  if (field.bytes.empty() || field.bytes.size() % info.size != 0) return true;
  if (info.code == base::kString) return field.bytes.front() == '\0';
  const std::uint64_t pattern = invalid_pattern(info.code);
  // An array is invalid only when all its elements are: the uint8 bytes FF FF are, FF 05 are not.
  for (std::size_t at = 0; at < field.bytes.size(); at += info.size) {
    if (load_uint(field.bytes.data() + at, info.size, big_endian_) != pattern) return false;
  }
  return true;
}

void RawMessage::remove(std::uint8_t number) {
  if (!has(number)) return;
  // One bit for each field number in 64-bit words: 253 is bit 61 of word 3. It is cleared along
  // with the entry, so that lookups and the list agree.
  present_[number >> 6] &= ~(std::uint64_t{1} << (number & 63));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    // Closes the gap in place and keeps the order of the other fields.
    if (fields_[i].number != number) fields_[kept++] = fields_[i];
  }
  count_ = kept;
}

AppError FitDecoder::error_at(std::string_view what) const {
  std::string text(what);
  text += " at byte ";
  // The steps here raise offset_ only once an object has been taken, so the position is that
  // object's first byte and not the exact byte at fault.
  append_number(text, offset_);
  return AppError::parse(std::move(text));
}

void FitDecoder::reset() {
  phase_ = Phase::kHeader;
  header_ = FileHeader{};
  data_left_ = 0;
  last_timestamp_ = 0;
  // Clearing the flag is enough to make data messages of this type fail until a new definition
  // arrives.
  for (Definition& d : definitions_) d.defined = false;
}

Result<FitObject> FitDecoder::read_next_object(std::string_view& rest) {
  switch (phase_) {
    case Phase::kHeader: return read_file_header(rest);
    case Phase::kRecords:
      // With the data used up, the same call goes on to the CRC. The phase changes first, so if
      // the CRC bytes are missing, the next call tries the CRC again instead of a record.
      if (data_left_ == 0) {
        phase_ = Phase::kCrc;
        return read_file_crc(rest);
      }
      return read_record(rest);
    case Phase::kCrc: return read_file_crc(rest);
  }
  return error_at("decoder in an unknown state");
}

Result<FitObject> FitDecoder::read_file_header(std::string_view& rest) {
  const FileFrame file = frame_file(rest);
  switch (file.status) {
    case FileFrame::Status::kHeaderShort: return error_at("the file header is cut short");
    case FileFrame::Status::kBadHeaderSize: {
      std::string text = "the file header declares a size of ";
      append_number(text, file.header.header_size);
      text += " bytes, where FIT headers have 12 or 14,";
      return error_at(text);
    }
    case FileFrame::Status::kNoSignature: return error_at("the file header lacks the \".FIT\" signature");
    case FileFrame::Status::kTruncated: return error_at("the file ends before the data and CRC that its header declares");
    case FileFrame::Status::kFramed: break;
  }
  // The whole file is checked up front, so that a damaged file is reported as such rather than
  // by whatever its damaged records happen to look like.
  if (settings_.check_crc) {
    if (const auto bad = check_file_crcs(rest.substr(0, static_cast<std::size_t>(file.size())), file.header)) {
      return error_at(std::string(bad->in_header ? "header" : "file") + " CRC mismatch (stored " + hex16(bad->stored) +
                      ", computed " + hex16(bad->computed) + ")");
    }
  }
  // State changes only after all checks have passed, so a refused header leaves the phase and
  // `rest` as they were.
  header_ = file.header;
  data_left_ = file.header.data_size;
  phase_ = Phase::kRecords;
  rest.remove_prefix(file.header.header_size);
  offset_ += file.header.header_size;
  return FitObject::kFileHeader;
}

Result<FitObject> FitDecoder::read_file_crc(std::string_view& rest) {
  // Only the presence of the CRC is checked here. Its value was compared in read_file_header, if
  // the settings ask for that.
  if (rest.size() < kCrcSize) return error_at("the file CRC is missing");
  rest.remove_prefix(kCrcSize);
  offset_ += kCrcSize;
  // A further file may follow directly, so the next call expects a header.
  phase_ = Phase::kHeader;
  return FitObject::kFileCrc;
}

Result<FitObject> FitDecoder::read_record(std::string_view& rest) {
  if (rest.empty()) return value_error("FIT data overruns its declared length");
  const auto header = static_cast<std::uint8_t>(rest[0]);
  if (header & kRecordHeaderCompressedTime) {
    const auto local = static_cast<std::uint8_t>((header >> kCompressedLocalTypeShift) & kCompressedLocalTypeMask);
    return read_data_message(rest, local, compressed_timestamp(header));
  }
  if (header & kRecordHeaderDefinition) return read_definition(rest, header);
  return read_data_message(rest, header & kRecordHeaderLocalTypeMask, std::nullopt);
}

// The 5-bit offset counts seconds past the last full timestamp, rolling over every 32 seconds.
std::uint32_t FitDecoder::compressed_timestamp(std::uint8_t header) {
  const std::uint32_t offset = header & kCompressedTimeOffsetMask;
  // If the last timestamp is 100, its base is 96 and its low bits are 4. Offset 10 gives 106,
  // while offset 2 is below 4, so the count has rolled over and gives 96 + 2 + 32 = 130.
  const std::uint32_t base = last_timestamp_ & ~std::uint32_t{kCompressedTimeOffsetMask};
  std::uint32_t t = base + offset;
  if (offset < (last_timestamp_ & kCompressedTimeOffsetMask)) t += kCompressedTimeRollover;
  return t;
}

Result<FitObject> FitDecoder::read_definition(std::string_view& rest, std::uint8_t header) {
  // Bounded by both the declared data and the bytes at hand, so a definition cannot run into the
  // file CRC.
  const DefinitionFrame frame = frame_definition(rest.data(), std::min<std::size_t>(data_left_, rest.size()), header);
  if (frame.status == DefinitionFrame::Status::kUnknownByteOrder) {
    std::string text = "a definition declares byte order ";
    append_number(text, frame.architecture);
    text += ", where FIT knows 0 (little-endian) and 1 (big-endian),";
    return error_at(text);
  }
  if (frame.status != DefinitionFrame::Status::kFramed) return value_error("FIT data overruns its declared length");
  const std::uint16_t global = frame.global;
  const std::uint8_t field_count = frame.field_count;
  const std::size_t size = frame.size;

  // The data message read last must still read as it was read, after its definition is replaced.
  if (!raw_built_ && data_local_type_ == (header & kRecordHeaderLocalTypeMask)) raw_message();
  Definition& d = definitions_[header & kRecordHeaderLocalTypeMask];
  d.defined = true;
  // A new id for each definition read, even one that repeats the definition it replaces.
  d.id = ++definitions_read_;
  d.global_number = global;
  d.profile_message = find_profile_message(global);
  d.big_endian = frame.big_endian();
  d.field_count = field_count;
  d.timestamp_index = -1;
  d.record_size = 0;
  const std::span<const ProfileField> known = profile_fields(global);
  std::array<bool, 256> listed{};
  const char* p = rest.data() + DefinitionFrame::kFieldsOffset;
  for (std::size_t i = 0; i < field_count; ++i, p += kFieldDefinitionSize) {
    const auto base_code = static_cast<std::uint8_t>(p[kFieldDefinitionBaseTypeOffset]);
    // Must come before base_info, which would otherwise index past its table.
    if ((base_code & kBaseTypeNumberMask) >= kBaseTypeCount) {
      std::string text = "a definition of message ";
      append_number(text, global);
      text += " gives field ";
      append_number(text, static_cast<std::uint8_t>(p[kFieldDefinitionNumberOffset]));
      text += " the unknown base type ";
      text += hex16(base_code);
      return error_at(text);
    }
    FieldDefinition& f = d.fields[i];
    f.number = static_cast<std::uint8_t>(p[kFieldDefinitionNumberOffset]);
    f.size = static_cast<std::uint8_t>(p[kFieldDefinitionSizeOffset]);
    // Keeps the table's code rather than the file's, so later comparisons with the base type
    // constants hold even if the file's higher bits differ.
    f.base_type = base_info(base_code).code;
    // The binary search relies on the profile's fields being in ascending order of number.
    const auto known_it = std::lower_bound(known.begin(), known.end(), f.number,
                                            [](const ProfileField& pf, std::uint8_t n) { return pf.number < n; });
    d.profile[i] = known_it != known.end() && known_it->number == f.number ? &*known_it : nullptr;
    // Marks the second and later fields of one number. They are left out of messages, but their
    // bytes still count in the record size.
    d.repeated[i] = listed[f.number];
    listed[f.number] = true;
    if (f.number == kFieldTimestamp && f.size == 4 && d.timestamp_index < 0) {
      d.timestamp_index = static_cast<std::int16_t>(i);
      // record_size is still the sum of the fields before this one, which is the offset after the
      // record header. After a single one-byte field the timestamp is at 1.
      d.timestamp_offset = d.record_size;
    }
    d.record_size += f.size;
  }
  // Developer fields are not decoded, but their bytes must be counted or the next record would be
  // looked for too early.
  d.record_size += frame.developer_size(rest.data());

  rest.remove_prefix(size);
  offset_ += size;
  data_left_ -= size;
  return FitObject::kDefinition;
}

Result<FitObject> FitDecoder::read_data_message(std::string_view& rest, std::uint8_t local_type,
                                                   std::optional<std::uint32_t> header_timestamp) {
  const Definition& d = definitions_[local_type];
  if (!d.defined) {
    std::string text = "a data message uses local message type ";
    append_number(text, local_type);
    text += ", which has no definition,";
    return error_at(text);
  }
  // The extra 1 is the record header, which record_size leaves out.
  const std::size_t size = 1 + std::size_t{d.record_size};
  if (data_left_ < size || rest.size() < size) return value_error("FIT data overruns its declared length");
  return take_data_message(rest, local_type, header_timestamp);
}

RawMessage& FitDecoder::raw_message() {
  // Built at most once for each data message and into the same object, so what the caller got for
  // the previous message is overwritten.
  if (raw_built_) return raw_;
  raw_built_ = true;
  const Definition& d = definitions_[data_local_type_];
  raw_.global_number_ = d.global_number;
  raw_.profile_ = d.profile_message;
  raw_.big_endian_ = d.big_endian;
  raw_.header_timestamp_ = data_header_timestamp_;
  raw_.count_ = 0;
  raw_.present_ = {};
  const char* p = data_record_.data();
  for (std::size_t i = 0; i < d.field_count; ++i) {
    const FieldDefinition& f = d.fields[i];
    // The first field of a number wins. The pointer still moves past a repeated one, or the fields
    // after it would be read from the wrong place.
    if (!d.repeated[i]) {
      raw_.fields_[raw_.count_++] = RawField{f.number, f.base_type, std::string_view(p, f.size), d.profile[i]};
      raw_.present_[f.number >> 6] |= std::uint64_t{1} << (f.number & 63);
    }
    p += f.size;
  }
  return raw_;
}

std::optional<FieldAccess> FitDecoder::data_field(std::uint8_t number) const {
  const Definition& d = definitions_[data_local_type_];
  std::uint32_t offset = 0;
  // Adds up the sizes of the fields before the match and stops at the first one, the same that
  // raw_message keeps. The result depends only on the definition, so it holds for further messages
  // until that is replaced.
  for (std::size_t i = 0; i < d.field_count; offset += d.fields[i].size, ++i) {
    const FieldDefinition& f = d.fields[i];
    if (f.number != number) continue;
    const BaseTypeInfo& info = base_info(f.base_type);
    FieldAccess a;
    a.offset = offset;
    a.size = f.size;
    a.element_size = info.size;
    a.base_type = info.code;
    a.is_signed = info.is_signed;
    a.big_endian = d.big_endian;
    a.invalid_bits = invalid_pattern(info.code);
    a.profile = d.profile[i];
    if (info.code == base::kString) {
      a.shape = FieldAccess::Shape::kText;
    } else if (f.size == 0 || f.size % info.size != 0) {
      // Five bytes of a 2-byte type are malformed, four are an array of two, and two are a scalar.
      a.shape = FieldAccess::Shape::kMalformed;
    } else {
      a.shape = f.size == info.size ? FieldAccess::Shape::kScalar : FieldAccess::Shape::kArray;
    }
    const ProfileField* profile = a.profile;
    using C = FieldAccess::Conversion;
    // These cases follow the order of assign_scalar, floats first, so that direct reading and full
    // decoding give the same number.
    if (info.is_float) {
      a.conversion = profile && profile->kind == ValueKind::kNumber ? C::kScaledFloat : C::kFloat;
    } else if (!profile) {
      a.conversion = C::kInteger;
    } else if (profile->kind == ValueKind::kDateTime) {
      a.conversion = C::kDateTime;
    } else if (profile->kind == ValueKind::kNumber) {
      a.conversion = profile->scale != 1.0 || profile->offset != 0.0 ? C::kScaledInteger : C::kInteger;
    } else if (is_enumeration(profile->kind) && !info.is_signed) {
      a.conversion = C::kEnumeration;
    } else {
      a.conversion = C::kInteger;
    }
    if (profile) {
      a.scale = profile->scale;
      a.value_offset = profile->offset;
    }
    // Depends on the shape, conversion, sign, size and byte order, so it comes after all of them
    // are set.
    a.load = fast_load(a);
    // Dividing by 1 and taking 0 away changes no number, -0 and NaN included.
    a.scaled = (a.conversion == C::kScaledInteger || a.conversion == C::kScaledFloat) &&
               (a.scale != 1.0 || a.value_offset != 0.0);
    return a;
  }
  return std::nullopt;
}

Result<std::monostate> FitDecoder::decode(const RawMessage& raw, DecodedMessage& out) const {
  out.global_number = raw.global_number();
  out.kind = raw.profile() ? raw.profile()->name : kUnknownName;
  // Slots are overwritten in place, so that a message of the same shape as the last one costs
  // no allocation and no destruction.
  std::size_t used = 0;
  // Adding a slot can move the others, so a reference from here must not be used after the next
  // call.
  const auto next_slot = [&out, &used]() -> DecodedField& {
    if (used == out.fields.size()) out.fields.emplace_back();
    return out.fields[used++];
  };
  for (const RawField& field : raw.fields()) {
    DecodedField& decoded = next_slot();
    decoded.number = field.number;
    decoded.name = field.profile ? field.profile->name : kUnknownName;
    const BaseTypeInfo& info = base_info(field.base_type);
    // Comes before the size and validity tests, so a text field that is empty or starts with NUL
    // decodes to empty text and not to an invalid value.
    if (info.code == base::kString) {
      decoded.value.emplace<std::string>(decode_text(field.bytes));
    } else if (field.bytes.empty() || field.bytes.size() % info.size != 0) {
      decoded.value.emplace<FitInvalid>();
    } else if (field.bytes.size() == info.size) {
      assign_scalar(decoded.value, field, load_uint(field.bytes.data(), info.size, raw.big_endian()));
    } else if (raw.is_invalid(field)) {
      decoded.value.emplace<FitInvalid>();
    } else {
      // Reached with at least one valid element. The elements are not converted here, so the array
      // needs the base type and byte order as well as the bytes. Eight bytes of a 2-byte type have
      // a count of 4.
      decoded.value.emplace<FitArray>(FitArray{field.base_type, raw.big_endian(), field.bytes, field.bytes.size() / info.size});
    }
  }
  if (raw.global_number() == mesg::kRecord) {
    // Older devices pack speed and distance into three bytes; its speed stands in for a speed
    // field the message lacks.
    const RawField* packed = raw.find(record::kCompressedSpeedDistance);
    if (packed && packed->bytes.size() == 3 && !raw.find(record::kSpeed) && !raw.is_invalid(*packed)) {
      // Loaded least significant byte first whatever the message's byte order, as the field is a
      // row of single bytes. The speed is in the low bits: with 12 speed bits and a scale of 100,
      // the bytes 2C 41 00 give 0x12C = 300, which is 3.0.
      const std::uint64_t bits = load_uint(packed->bytes.data(), 3, false);
      const std::uint64_t speed = bits & ((std::uint64_t{1} << kCompressedSpeedDistance.speed_bits) - 1);
      const ProfileField* speed_field = find_profile_field(mesg::kRecord, record::kSpeed);
      DecodedField& decoded = next_slot();
      decoded.number = record::kSpeed;
      decoded.name = speed_field ? speed_field->name : kUnknownName;
      decoded.value.emplace<double>(static_cast<double>(speed) / kCompressedSpeedDistance.speed_scale);
    }
  }
  // The time from a compressed header is added as an ordinary timestamp field at the end, unless
  // the message has its own, which takes precedence.
  if (raw.header_timestamp() && !raw.find(kFieldTimestamp)) {
    DecodedField& decoded = next_slot();
    decoded.number = kFieldTimestamp;
    decoded.name = kTimestampName;
    if (auto t = TimeValue::from_unix(kEpochUnixSeconds + *raw.header_timestamp())) {
      decoded.value.emplace<TimeValue>(*t);
    } else {
      decoded.value.emplace<FitInvalid>();
    }
  }
  // Drops slots left over from a longer message before: after one of 10 fields, a message of 7
  // would otherwise end with 3 old ones.
  out.fields.resize(used);
  return std::monostate{};
}

}  // namespace km::fit
