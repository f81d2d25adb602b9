#include "model/background_prefault.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "model/memory_advice.h"

namespace km {
namespace {

// A worker takes this much at a time, on its boundaries: one huge page where there are such.
constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;

// Starting a thread costs about as much as mapping in a few megabytes: a stretch gets one worker
// for each few megabytes of it, up to one for each processor beside the owner's and the cap.
constexpr std::size_t kBytesPerWorker = std::size_t{6} << 20;

std::size_t worker_count(std::size_t bytes, std::size_t cap) {
  const unsigned processors = std::thread::hardware_concurrency();
  const std::size_t most = std::clamp<std::size_t>(processors > 1 ? processors - 1 : 1, 1, cap);
  return std::clamp<std::size_t>(bytes / kBytesPerWorker, 1, most);
}

}  // namespace

BackgroundPrefault::~BackgroundPrefault() {
  if (started_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    next_ = end_ = queued_ = nullptr;
  }
  wake_.notify_all();
  for (std::size_t i = 0; i < started_; ++i) workers_[i].join();
}

bool BackgroundPrefault::start_workers(std::size_t bytes) {
  const std::size_t want = worker_count(bytes, kMaxWorkers);
  while (started_ < want) {
    try {
      workers_[started_] = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      break;
    }
    ++started_;
  }
  return started_ > 0;
}

void BackgroundPrefault::request(void* data, std::size_t bytes) {
  if (!worth_prefaulting(bytes)) return;
  if (!start_workers(bytes)) {
    prefault_for_writing(data, bytes);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (next_ == end_) {
      next_ = static_cast<char*>(data);
      end_ = next_ + bytes;
    } else {
      queued_ = static_cast<char*>(data);
      queued_bytes_ = bytes;
    }
  }
  wake_.notify_all();
}

void BackgroundPrefault::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || next_ != end_ || queued_ != nullptr; });
    if (stopping_) return;
    if (next_ == end_) {
      next_ = queued_;
      end_ = queued_ + queued_bytes_;
      queued_ = nullptr;
    }
    char* const from = next_;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t piece_end = (at / kPiece + 1) * kPiece;
    const std::size_t bytes = std::min<std::size_t>(piece_end - at, static_cast<std::size_t>(end_ - from));
    next_ = from + bytes;
    lock.unlock();
    map_in_for_writing(from, bytes);
    lock.lock();
  }
}

}  // namespace km
