#include "model/background_prefault.h"

#include <system_error>

#include "model/memory_advice.h"

namespace km {

BackgroundPrefault::~BackgroundPrefault() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_ = nullptr;
  }
  wake_.notify_one();
  worker_.join();
}

void BackgroundPrefault::request(void* data, std::size_t bytes) {
  if (!worth_prefaulting(bytes)) return;
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      prefault_for_writing(data, bytes);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    queued_ = data;
    queued_bytes_ = bytes;
  }
  wake_.notify_one();
}

void BackgroundPrefault::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || queued_ != nullptr; });
    if (stopping_) return;
    void* const data = queued_;
    const std::size_t bytes = queued_bytes_;
    queued_ = nullptr;
    lock.unlock();
    prefault_for_writing(data, bytes);
    lock.lock();
  }
}

}  // namespace km
