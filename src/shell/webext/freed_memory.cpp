#include "shell/webext/freed_memory.h"

#include <dlfcn.h>

namespace km::shell {

// The name under which the page's allocator exports the setting (a 64-bit count of nanoseconds).
constexpr const char* kFreeMemoryDelaySymbol = "pas_scavenger_max_epoch_delta";

bool lengthen_free_memory_delay(std::uint64_t& delay) {
  // The allocator's own thread reads the setting meanwhile: one atomic load and store.
  if (__atomic_load_n(&delay, __ATOMIC_RELAXED) != kAllocatorFreeMemoryDelayNs) return false;
  __atomic_store_n(&delay, kKeptFreeMemoryDelayNs, __ATOMIC_RELAXED);
  return true;
}

bool keep_free_memory_longer() {
  auto* delay = static_cast<std::uint64_t*>(dlsym(RTLD_DEFAULT, kFreeMemoryDelaySymbol));
  return delay != nullptr && lengthen_free_memory_delay(*delay);
}

}  // namespace km::shell
