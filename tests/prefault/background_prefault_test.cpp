#include "prefault/background_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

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

// Once settle() returns, no page of the storage asked for is read any more: storage given back to
// the system at once, while its pieces are in hand, is never touched again (that would be a
// fault). The same owner then maps in fresh storage as before.
TEST(BackgroundPrefault, TouchesNothingAfterSettling) {
  constexpr std::size_t kBytes = std::size_t{24} << 20;
  BackgroundPrefault prefault;
  for (int round = 0; round < 40; ++round) {
    void* storage = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(storage, MAP_FAILED);
    prefault.request(storage, kBytes);
    if (round % 2 == 1) static_cast<volatile char*>(storage)[kBytes - 1] = 1;
    prefault.settle();
    ASSERT_EQ(::munmap(storage, kBytes), 0);
  }
}

// Storage that is only mapped in, never read, may be given back at any time, even with its
// pieces in hand and without settling first.
TEST(BackgroundPrefault, MapsInOnlyStorageThatMayGoAtAnyTime) {
  constexpr std::size_t kBytes = std::size_t{24} << 20;
  BackgroundPrefault prefault(BackgroundPrefault::Pages::kMapOnly);
  for (int round = 0; round < 40; ++round) {
    void* storage = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(storage, MAP_FAILED);
    prefault.request(storage, kBytes);
    ASSERT_EQ(::munmap(storage, kBytes), 0);
  }
}

}  // namespace
}  // namespace km
