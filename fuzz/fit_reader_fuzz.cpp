// read_fit on arbitrary bytes: every input gives a Track (with no empty segment) or a
// ParseError. Most mutations break a CRC, so each input is also read once more with its first
// file's data size and CRCs made to fit, which lets the fuzzer reach the records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_reader.h"

namespace {

void check(std::string_view bytes) {
  const auto result = km::read_fit(bytes);
  if (!result) {
    if (result.error().kind() != km::AppError::Kind::ParseError || result.error().message().empty()) std::abort();
    return;
  }
  if (result->segments.empty()) std::abort();
  for (const auto& segment : result->segments) {
    if (segment.points.empty()) std::abort();
  }
}

void put_le(std::string& s, std::size_t at, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One file: the header as given (size byte 12 or 14), the rest as its data, CRCs recomputed.
std::string framed(std::string_view bytes) {
  const std::size_t header = static_cast<unsigned char>(bytes[0]) == 12 ? 12 : 14;
  std::string s(bytes.substr(0, header));
  s[0] = static_cast<char>(header);
  s.replace(8, 4, ".FIT");
  const std::string_view data = bytes.substr(header);
  put_le(s, 4, static_cast<std::uint32_t>(data.size()), 4);
  if (header == 14) put_le(s, 12, km::fit::fit_crc16(std::string_view(s).substr(0, 12)), 2);
  s += data;
  const std::uint16_t crc = km::fit::fit_crc16(s);
  s += static_cast<char>(crc & 0xFF);
  s += static_cast<char>(crc >> 8);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  if (size >= 14) check(framed(bytes));
  return 0;
}
