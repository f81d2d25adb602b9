#pragma once

// Test-only FIT bytes, built by hand and independent of the production encoder, so that tests can
// make what the writer never does: big-endian definitions, developer fields, compressed
// timestamps, 12-byte headers, bad CRCs, chained and truncated files.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace km::test::fit {

inline constexpr std::uint8_t kEnum = 0x00, kSint8 = 0x01, kUint8 = 0x02, kSint16 = 0x83, kUint16 = 0x84,
                              kSint32 = 0x85, kUint32 = 0x86, kString = 0x07, kFloat32 = 0x88, kFloat64 = 0x89,
                              kUint8z = 0x0A, kByte = 0x0D, kUint64 = 0x8F;

// Seconds since the FIT epoch of a Unix time.
inline std::uint32_t fit_time(std::int64_t unix_seconds) { return static_cast<std::uint32_t>(unix_seconds - 631065600); }

inline std::int32_t semicircles(double degrees) { return static_cast<std::int32_t>(std::llround(degrees * 2147483648.0 / 180.0)); }

inline std::uint16_t crc16(std::string_view bytes, std::uint16_t crc = 0) {
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

inline std::string le(std::uint64_t v, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string be(std::uint64_t v, int size) {
  std::string s;
  for (int i = size - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

struct FieldLayout {
  std::uint8_t number;
  std::uint8_t size;
  std::uint8_t base_type;
};

struct DeveloperFieldLayout {
  std::uint8_t number;
  std::uint8_t size;
  std::uint8_t developer_index;
};

// One message: its definition and the bytes of one data record, built field by field in the
// message's byte order.
class Msg {
 public:
  explicit Msg(std::uint16_t global, bool big_endian = false) : global_(global), big_(big_endian) {}

  Msg& field(std::uint8_t number, std::uint8_t base_type, std::uint64_t value, int size) {
    fields_.push_back({number, static_cast<std::uint8_t>(size), base_type});
    data_ += big_ ? be(value, size) : le(value, size);
    return *this;
  }
  Msg& e(std::uint8_t n, std::uint8_t v) { return field(n, kEnum, v, 1); }
  Msg& u8(std::uint8_t n, std::uint8_t v) { return field(n, kUint8, v, 1); }
  Msg& s8(std::uint8_t n, std::int8_t v) { return field(n, kSint8, static_cast<std::uint8_t>(v), 1); }
  Msg& u16(std::uint8_t n, std::uint16_t v) { return field(n, kUint16, v, 2); }
  Msg& u32(std::uint8_t n, std::uint32_t v) { return field(n, kUint32, v, 4); }
  Msg& s32(std::uint8_t n, std::int32_t v) { return field(n, kSint32, static_cast<std::uint32_t>(v), 4); }
  Msg& f32(std::uint8_t n, float v) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof v);
    return field(n, kFloat32, bits, 4);
  }
  // A string field of `size` bytes (the text's length + 1 by default), padded with NULs.
  Msg& str(std::uint8_t n, std::string_view text, int size = -1) {
    const std::size_t sz = size < 0 ? text.size() + 1 : static_cast<std::size_t>(size);
    fields_.push_back({n, static_cast<std::uint8_t>(sz), kString});
    std::string bytes(text.substr(0, sz));
    bytes.resize(sz, '\0');
    data_ += bytes;
    return *this;
  }
  // Any field as given bytes, stored as they are.
  Msg& raw(std::uint8_t n, std::uint8_t base_type, std::string_view bytes) {
    fields_.push_back({n, static_cast<std::uint8_t>(bytes.size()), base_type});
    data_ += bytes;
    return *this;
  }
  Msg& developer(std::uint8_t n, std::uint8_t index, std::string_view bytes) {
    developer_.push_back({n, static_cast<std::uint8_t>(bytes.size()), index});
    developer_data_ += bytes;
    return *this;
  }

  // The definition record for local message type `local`.
  std::string definition(std::uint8_t local = 0) const {
    std::string s;
    s += static_cast<char>(0x40 | (developer_.empty() ? 0 : 0x20) | local);
    s += '\0';
    s += static_cast<char>(big_ ? 1 : 0);
    s += big_ ? be(global_, 2) : le(global_, 2);
    s += static_cast<char>(fields_.size());
    for (const FieldLayout& f : fields_) {
      s += static_cast<char>(f.number);
      s += static_cast<char>(f.size);
      s += static_cast<char>(f.base_type);
    }
    if (!developer_.empty()) {
      s += static_cast<char>(developer_.size());
      for (const DeveloperFieldLayout& f : developer_) {
        s += static_cast<char>(f.number);
        s += static_cast<char>(f.size);
        s += static_cast<char>(f.developer_index);
      }
    }
    return s;
  }
  // The data record with a normal header.
  std::string data(std::uint8_t local = 0) const { return static_cast<char>(local) + data_ + developer_data_; }
  // The data record with a compressed timestamp header (local type 0 to 3, offset 0 to 31).
  std::string compressed(std::uint8_t local, std::uint8_t time_offset) const {
    return static_cast<char>(0x80 | (local << 5) | (time_offset & 0x1F)) + data_ + developer_data_;
  }
  // Definition and data.
  std::string both(std::uint8_t local = 0) const { return definition(local) + data(local); }

 private:
  std::uint16_t global_;
  bool big_;
  std::vector<FieldLayout> fields_;
  std::vector<DeveloperFieldLayout> developer_;
  std::string data_;
  std::string developer_data_;
};

struct Frame {
  std::uint8_t header_size = 14;
  bool zero_header_crc = false;
  std::uint8_t protocol = 0x20;
  std::int64_t data_size_delta = 0;  // added to the true data size in the header
};

// A whole file: header, the records, and the file CRC.
inline std::string file(std::string_view records, const Frame& frame = {}) {
  std::string s;
  s += static_cast<char>(frame.header_size);
  s += static_cast<char>(frame.protocol);
  s += le(2100, 2);
  s += le(static_cast<std::uint64_t>(static_cast<std::int64_t>(records.size()) + frame.data_size_delta), 4);
  s += ".FIT";
  if (frame.header_size == 14) s += frame.zero_header_crc ? le(0, 2) : le(crc16(s), 2);
  s += records;
  s += le(crc16(s), 2);
  return s;
}

// Recomputes the file CRC of a single file after its bytes were changed.
inline std::string fix_crc(std::string f) {
  f.resize(f.size() - 2);
  f += le(crc16(f), 2);
  return f;
}

inline std::string set_byte(std::string f, std::size_t at, std::uint8_t v) {
  f[at] = static_cast<char>(v);
  return f;
}

// Common messages.
inline Msg file_id(std::uint8_t type = 4, std::uint16_t manufacturer = 255, std::uint32_t time_created = 0xFFFFFFFF) {
  return Msg(0).e(0, type).u16(1, manufacturer).u16(2, 0).u32(4, time_created);
}

inline Msg record(double lat, double lon, std::uint32_t timestamp = 0xFFFFFFFF) {
  return Msg(20).u32(253, timestamp).s32(0, semicircles(lat)).s32(1, semicircles(lon));
}

inline Msg timer_event(std::uint8_t event_type, std::uint8_t event = 0) { return Msg(21).e(0, event).e(1, event_type); }

inline Msg sport(std::uint8_t sport, std::uint8_t sub_sport = 0) { return Msg(12).e(0, sport).e(1, sub_sport); }

}  // namespace km::test::fit
