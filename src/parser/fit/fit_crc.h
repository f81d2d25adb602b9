#pragma once

#include <cstdint>
#include <string_view>

namespace km::fit {

// The 16-bit CRC of the FIT protocol (CRC-16/ARC: reflected polynomial 0xA001, initial value 0,
// no final XOR), over caller-owned bytes. `crc` continues an earlier result, so a CRC can be
// taken in pieces: fit_crc16(b, fit_crc16(a)) == fit_crc16(a + b). On x86-64 processors with
// carry-less multiplication, long runs take that path; its result is always the table path's.
std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc = 0);

}  // namespace km::fit
