#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace km {

// How many threads are worth starting beside the calling one for work that keeps a processor
// busy: one for each other processor, at least one and at most `cap`.
inline std::size_t helper_threads(std::size_t cap) {
  static const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors > 1 ? processors - 1 : 1, 1, std::max<std::size_t>(cap, 1));
}

}  // namespace km
