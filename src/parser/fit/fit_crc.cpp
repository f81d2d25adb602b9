#include "parser/fit/fit_crc.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KM_FIT_CRC_CLMUL 1
#include <immintrin.h>
#endif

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

std::uint16_t crc16_tables(const unsigned char* p, std::size_t n, std::uint16_t crc) {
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

#if KM_FIT_CRC_CLMUL

// Carry-less multiplication folds sixteen bytes at a time into a 128-bit remainder, four such
// remainders side by side, several times the table path's speed on a large file. The CRC is
// reflected: loaded little-endian, bit 0 of a register is the highest power of x. A remainder
// R = H·x^64 + L (H its low half) moves n bits on as H·(x^(n+64) mod P) + L·(x^n mod P), and a
// reflected product comes out multiplied by x once more, hence the constants of one power less.
constexpr std::uint32_t kPolynomial = 0x18005;  // x^16 + x^15 + x^2 + 1

// x^n mod P, bit-reflected into 64 bits as the multiplier's operand: x^d at bit 63 - d.
constexpr std::uint64_t reflected_x_pow_mod(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000u) r ^= kPolynomial;
  }
  std::uint64_t out = 0;
  for (unsigned d = 0; d < 16; ++d) {
    if (r >> d & 1u) out |= std::uint64_t{1} << (63 - d);
  }
  return out;
}

// The multipliers that move a remainder on by `bits`: for H in the low half, for L in the high.
struct Fold {
  long long low;
  long long high;
};
constexpr Fold fold_by(unsigned bits) {
  return {static_cast<long long>(reflected_x_pow_mod(bits + 63)), static_cast<long long>(reflected_x_pow_mod(bits - 1))};
}
constexpr Fold kFold128 = fold_by(128);
constexpr Fold kFold256 = fold_by(256);
constexpr Fold kFold384 = fold_by(384);
constexpr Fold kFold512 = fold_by(512);

[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i r, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(r, k, 0x00), _mm_clmulepi64_si128(r, k, 0x11));
}

[[gnu::target("pclmul,sse2")]] inline __m128i multipliers(Fold f) { return _mm_set_epi64x(f.high, f.low); }

[[gnu::target("pclmul,sse2")]] inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// At least kClmulMinBytes. The CRC so far enters as the first two bytes' XOR, as the table
// path's register does.
constexpr std::size_t kClmulMinBytes = 64;

[[gnu::target("pclmul,sse2")]] std::uint16_t crc16_clmul(const unsigned char* p, std::size_t n, std::uint16_t crc) {
  __m128i r0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc));
  __m128i r1 = load(p + 16);
  __m128i r2 = load(p + 32);
  __m128i r3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i k512 = multipliers(kFold512);
  while (n >= 64) {
    r0 = _mm_xor_si128(fold(r0, k512), load(p));
    r1 = _mm_xor_si128(fold(r1, k512), load(p + 16));
    r2 = _mm_xor_si128(fold(r2, k512), load(p + 32));
    r3 = _mm_xor_si128(fold(r3, k512), load(p + 48));
    p += 64;
    n -= 64;
  }
  const __m128i k128 = multipliers(kFold128);
  __m128i r = _mm_xor_si128(_mm_xor_si128(fold(r0, multipliers(kFold384)), fold(r1, multipliers(kFold256))),
                            _mm_xor_si128(fold(r2, k128), r3));
  while (n >= 16) {
    r = _mm_xor_si128(fold(r, k128), load(p));
    p += 16;
    n -= 16;
  }
  // The remainder as sixteen bytes has the CRC of all the bytes folded into it.
  alignas(16) unsigned char rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), r);
  return crc16_tables(p, n, crc16_tables(rest, sizeof rest, 0));
}

bool has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

#endif

}  // namespace

std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if KM_FIT_CRC_CLMUL
  if (bytes.size() >= kClmulMinBytes && has_clmul()) return crc16_clmul(p, bytes.size(), crc);
#endif
  return crc16_tables(p, bytes.size(), crc);
}

}  // namespace km::fit
