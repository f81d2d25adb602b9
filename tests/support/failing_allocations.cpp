/*
 * Backs the global operator new and delete with malloc and free, and lets a test have chosen
 * allocations refused. A FailingAllocations object writes its plan into process-wide atomics,
 * which refuse() consults before each replaced new reaches malloc. Since that state is shared,
 * only one object may be live at a time: a second would overwrite the plan and restart the count.
 */
#include "support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace km::test {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_nth{0};
std::atomic<std::size_t> g_seen{0};
std::atomic<std::size_t> g_min_bytes{0};
std::atomic<bool> g_all_after{false};
std::atomic<bool> g_refused{false};

bool refuse(std::size_t bytes) noexcept {
  if (!g_armed.load(std::memory_order_acquire) || bytes < g_min_bytes.load(std::memory_order_relaxed)) return false;
  // Requests below the minimum have already returned uncounted: with nth 2 and min_bytes 100,
  // sizes 50, 200, 300 refuse the 300. The atomic increment gives concurrent threads distinct
  // numbers, so just one of them matches nth.
  const std::size_t seen = g_seen.fetch_add(1, std::memory_order_acq_rel) + 1;
  const std::size_t nth = g_nth.load(std::memory_order_relaxed);
  if (seen != nth && !(seen > nth && g_all_after.load(std::memory_order_relaxed))) return false;
  g_refused.store(true, std::memory_order_release);
  return true;
}

void* allocate(std::size_t bytes) {
  if (refuse(bytes)) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhausted memory, so zero bytes become one.
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

void* allocate_nothrow(std::size_t bytes) noexcept {
  if (refuse(bytes)) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

}  // namespace

FailingAllocations::FailingAllocations(std::size_t nth, std::size_t min_bytes, bool all_after) {
  g_refused.store(false);
  g_min_bytes.store(min_bytes);
  g_all_after.store(all_after);
  g_nth.store(nth);
  g_seen.store(0);
  // Arming comes last, with release order, so a thread that sees the flag set also sees the plan
  // stored above.
  g_armed.store(true, std::memory_order_release);
}

FailingAllocations::~FailingAllocations() { g_armed.store(false, std::memory_order_release); }

bool FailingAllocations::refused() const { return g_refused.load(std::memory_order_acquire); }

}  // namespace km::test

// Every plain and nothrow form, so that each allocation and its release meet the same allocator
// (the sanitizers check that they do).
void* operator new(std::size_t bytes) { return km::test::allocate(bytes); }
void* operator new[](std::size_t bytes) { return km::test::allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return km::test::allocate_nothrow(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return km::test::allocate_nothrow(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
