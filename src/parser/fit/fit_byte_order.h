#pragma once

// Integers as FIT stores them: little-endian in every file this program writes, in either order
// in the files it reads. Inline, since the readers and writers of records use them for every field.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace km::fit {

// The unsigned number of `size` bytes (1 to 8) at `p`, in the given byte order.
inline std::uint64_t load_uint(const char* p, std::size_t size, bool big_endian) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (size) {
      case 1: return static_cast<unsigned char>(*p);
      case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return big_endian ? __builtin_bswap16(v) : v;
      }
      case 4: {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return big_endian ? __builtin_bswap32(v) : v;
      }
      case 8: {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return big_endian ? __builtin_bswap64(v) : v;
      }
      default: break;
    }
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(p[big_endian ? i : size - 1 - i]);
  return v;
}

inline std::uint16_t load_le16(const char* p) { return static_cast<std::uint16_t>(load_uint(p, 2, false)); }
inline std::uint32_t load_le32(const char* p) { return static_cast<std::uint32_t>(load_uint(p, 4, false)); }

// The low `size` bytes of `value` at `out`, least significant first.
inline void store_le(char* out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The same for a size known when compiling, which the compiler turns into one store.
template <std::size_t N>
inline void store_le(char* out, std::uint64_t value) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The low `size` bytes of `value` appended to `out`, least significant first.
inline void append_le(std::string& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace km::fit
