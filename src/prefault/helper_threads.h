#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace km {

// How many threads the process can keep busy at once: one for each processor, at least one where
// the system does not tell. Every count of threads worth starting derives from this one.
inline std::size_t processor_count() {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return processors;
}

// How many threads are worth starting beside the calling one for work that keeps a processor
// busy: one for each other processor, at least one and at most `cap`.
inline std::size_t helper_threads(std::size_t cap) {
  return std::clamp<std::size_t>(processor_count() - 1, 1, std::max<std::size_t>(cap, 1));
}

}  // namespace km
