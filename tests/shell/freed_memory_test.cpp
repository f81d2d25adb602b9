#include "shell/webext/freed_memory.h"

#include <gtest/gtest.h>

namespace km::shell {
namespace {

TEST(FreedMemory, OnlyTheKnownDefaultIsLengthened) {
  struct Case {
    std::uint64_t found, after;
    bool changed;
  };
  const Case cases[] = {
      {kAllocatorFreeMemoryDelayNs, kKeptFreeMemoryDelayNs, true},
      {kKeptFreeMemoryDelayNs, kKeptFreeMemoryDelayNs, false},  // a second call changes nothing
      {0, 0, false},
      {300, 300, false},  // the same delay counted in another unit is not ours to read
      {kAllocatorFreeMemoryDelayNs + 1, kAllocatorFreeMemoryDelayNs + 1, false},
  };
  for (const Case& c : cases) {
    std::uint64_t delay = c.found;
    EXPECT_EQ(lengthen_free_memory_delay(delay), c.changed) << c.found;
    EXPECT_EQ(delay, c.after) << c.found;
  }
}

TEST(FreedMemory, AProcessWithoutThePagesAllocatorIsLeftAlone) {
  // The tests link no WebKit: the setting is not found and nothing is written anywhere.
  EXPECT_FALSE(keep_free_memory_longer());
}

}  // namespace
}  // namespace km::shell
