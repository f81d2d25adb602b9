#include "parser/fit/fit_crc.h"

#include <array>

namespace km::fit {
namespace {

// Sixteen tables for slicing-by-16: table k holds the CRC of a byte followed by k zero bytes, so
// sixteen input bytes cost sixteen independent lookups and one step of the dependent chain.
constexpr unsigned kSlice = 16;
using Tables = std::array<std::array<std::uint16_t, 256>, kSlice>;

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1u) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(c >> 1);
    }
    t[0][i] = c;
  }
  for (unsigned k = 1; k < kSlice; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ t[0][prev & 0xFFu]);
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= kSlice) {
    const unsigned b0 = p[0] ^ (crc & 0xFFu);
    const unsigned b1 = p[1] ^ (crc >> 8);
    crc = static_cast<std::uint16_t>(
        kTables[15][b0] ^ kTables[14][b1] ^ kTables[13][p[2]] ^ kTables[12][p[3]] ^ kTables[11][p[4]] ^
        kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^ kTables[6][p[9]] ^
        kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^ kTables[2][p[13]] ^ kTables[1][p[14]] ^
        kTables[0][p[15]]);
    p += kSlice;
    n -= kSlice;
  }
  for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFFu]);
  return crc;
}

}  // namespace km::fit
