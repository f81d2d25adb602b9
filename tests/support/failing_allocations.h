#pragma once

#include <cstddef>
#include <optional>

namespace km::test {

// Makes allocations fail as they do when memory runs short: while armed, the `nth` allocation of
// at least `min_bytes` (counted from the arming, on any thread) throws std::bad_alloc, and so does
// every such allocation after it when `all_after` is set. Inert until armed. Linked into the test
// executables that exercise memory shortage (failing_allocations.cpp replaces operator new).
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t nth, std::size_t min_bytes = 0, bool all_after = false);
  ~FailingAllocations();  // disarms
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // Whether an allocation was refused since the arming.
  bool refused() const;
};

// Runs `attempt` with the 1st, the 2nd, ... allocation of at least `min_bytes` failing, until an
// attempt meets no refused allocation, and hands each attempt's result to `check` once the
// allocations succeed again (so that the checks themselves never meet a refusal). The number of
// attempts that met one.
template <typename Attempt, typename Check>
std::size_t each_failing_allocation(std::size_t min_bytes, Attempt&& attempt, Check&& check) {
  for (std::size_t n = 1;; ++n) {
    bool refused = false;
    std::optional<decltype(attempt())> result;
    {
      FailingAllocations failing(n, min_bytes);
      result.emplace(attempt());
      refused = failing.refused();
    }
    check(*result);
    if (!refused) return n - 1;
  }
}

}  // namespace km::test
