#pragma once

// A test-only walk over the files our FIT writer makes (14-byte header, local message type 0,
// little-endian definitions, no developer fields, no compressed timestamps). It is deliberately
// separate from the production encoder and decoder, so that both sides of a test do not share a
// fault. Anything outside that shape is reported as a failure, never guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::test {

struct InspectedField {
  std::uint8_t number = 0;
  std::uint8_t base_type = 0;
  std::string bytes;

  // Little-endian unsigned value of up to 8 bytes.
  std::uint64_t u() const {
    std::uint64_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(bytes[i]);
    return v;
  }
  std::int64_t s() const {
    const std::uint64_t v = u();
    const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
    if (bits == 0 || bits >= 64) return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>(v ^ sign) - static_cast<std::int64_t>(sign);
  }
};

struct InspectedMessage {
  std::uint16_t global = 0;
  bool defined_here = false;  // a definition record came right before this data record
  std::vector<InspectedField> fields;

  const InspectedField* field(std::uint8_t number) const {
    for (const InspectedField& f : fields) {
      if (f.number == number) return &f;
    }
    return nullptr;
  }
  std::vector<std::uint8_t> numbers() const {
    std::vector<std::uint8_t> out;
    for (const InspectedField& f : fields) out.push_back(f.number);
    return out;
  }
};

struct InspectedFile {
  std::uint32_t data_size = 0;
  std::vector<InspectedMessage> messages;
};

inline std::uint16_t reference_crc16(std::string_view bytes, std::uint16_t crc = 0) {
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

// The messages of `file`, or an explanation of the first thing that is not as our writer makes it.
inline std::optional<InspectedFile> inspect_fit(std::string_view file, std::string* why = nullptr) {
  auto fail = [&](const char* text) -> std::optional<InspectedFile> {
    if (why) *why = text;
    return std::nullopt;
  };
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
  if (file.size() < 16) return fail("shorter than header and CRC");
  if (byte(0) != 14 || byte(1) != 0x20 || byte(2) != 0x34 || byte(3) != 0x08) return fail("header start");
  if (file.substr(8, 4) != ".FIT") return fail("signature");
  InspectedFile out;
  out.data_size = static_cast<std::uint32_t>(byte(4) | byte(5) << 8 | byte(6) << 16 | std::uint32_t{byte(7)} << 24);
  if (out.data_size != file.size() - 16) return fail("data size is not length - 16");
  if (reference_crc16(file.substr(0, 12)) != (byte(12) | byte(13) << 8)) return fail("header CRC");
  const std::size_t end = file.size() - 2;
  if (reference_crc16(file.substr(0, end)) != (byte(end) | byte(end + 1) << 8)) return fail("file CRC");

  struct Def {
    std::uint8_t number, size, base;
  };
  std::optional<std::uint16_t> global;
  std::vector<Def> defs;
  bool pending_definition = false;
  std::size_t i = 14;
  while (i < end) {
    const std::uint8_t header = byte(i++);
    if (header == 0x40) {
      if (end - i < 5) return fail("truncated definition");
      if (byte(i) != 0 || byte(i + 1) != 0) return fail("reserved or architecture byte");
      global = static_cast<std::uint16_t>(byte(i + 2) | byte(i + 3) << 8);
      const std::size_t count = byte(i + 4);
      i += 5;
      if (end - i < count * 3) return fail("truncated field definitions");
      defs.clear();
      for (std::size_t k = 0; k < count; ++k, i += 3) defs.push_back({byte(i), byte(i + 1), byte(i + 2)});
      pending_definition = true;
    } else if (header == 0x00) {
      if (!global) return fail("data before any definition");
      InspectedMessage m;
      m.global = *global;
      m.defined_here = pending_definition;
      pending_definition = false;
      for (const Def& d : defs) {
        if (end - i < d.size) return fail("truncated data record");
        m.fields.push_back({d.number, d.base, std::string(file.substr(i, d.size))});
        i += d.size;
      }
      out.messages.push_back(std::move(m));
    } else {
      return fail("record header other than 0x40 or 0x00");
    }
  }
  if (pending_definition) return fail("definition without data");
  return out;
}

}  // namespace km::test
