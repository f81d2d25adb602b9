#include "model/background_prefault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace km {
namespace {

std::vector<unsigned char> pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
  return bytes;
}

// Mapping in is advice: bytes already written stay as they are, whether their stretch is mapped
// in, replaced in the queue before its turn, or in hand when the owner goes.
TEST(BackgroundPrefault, LeavesWrittenBytesAsTheyAre) {
  constexpr std::size_t kStretch = std::size_t{6} << 20;
  std::vector<unsigned char> bytes = pattern(4 * kStretch);
  const std::vector<unsigned char> want = bytes;
  {
    BackgroundPrefault prefault;
    for (std::size_t k = 0; k < 4; ++k) prefault.request(bytes.data() + k * kStretch, kStretch);
    prefault.request(bytes.data(), bytes.size());
  }
  EXPECT_TRUE(bytes == want);
}

}  // namespace
}  // namespace km
