#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace km {

namespace detail {

// Gives `advice` for the whole pages within [data, data + bytes), when there are any; whether
// the system took it.
inline bool advise_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes,
                         [[maybe_unused]] int advice) {
#if defined(__linux__)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + page - 1) / page * page;
  const std::uintptr_t end = (at + bytes) / page * page;
  return end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, advice) == 0;
#else
  return false;
#endif
}

// As advise_pages, when there are at least the few megabytes that make advice worth a system
// call.
inline void advise_whole_pages(void* data, std::size_t bytes, int advice) {
  constexpr std::size_t kWorthAdvising = std::size_t{4} << 20;
  if (bytes >= kWorthAdvising) advise_pages(data, bytes, advice);
}

}  // namespace detail

// Asks the system to back [data, data + bytes) with huge pages. The first touch of each fresh
// page costs a fault, and for a file or track of hundreds of megabytes those faults cost more
// than the work done on the bytes; transparent huge pages cut their number 512-fold. Advice
// only: below a few megabytes, where the system refuses or does not know it, nothing changes.
// Call it on fresh storage before it is written.
inline void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  detail::advise_whole_pages(data, bytes, MADV_HUGEPAGE);
#endif
}

// Maps [data, data + bytes) in, writable, in one call (Linux 5.14 and later), as the first writes
// would one fault at a time; on virtual machines a fault costs far more than the page. For fresh
// storage about to be written (after advise_huge_pages, when that applies). Advice only: ignored
// below a few megabytes and where the system lacks it; the contents are unchanged.
inline void prefault_for_writing([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  detail::advise_whole_pages(data, bytes, MADV_POPULATE_WRITE);
#endif
}

// As prefault_for_writing, for a range of any size (one piece of a larger range); whether the
// system mapped it in.
inline bool map_in_for_writing([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  return detail::advise_pages(data, bytes, MADV_POPULATE_WRITE);
#else
  return false;
#endif
}

}  // namespace km
