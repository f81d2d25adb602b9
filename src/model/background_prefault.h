#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace km {

// Maps fresh storage in on threads of its own while its owner works on the storage before it.
// On virtual machines the first touch of a fresh page costs more than anything done with it;
// mapping the next stretch in beside the work, rather than in front of it, takes that cost off
// the owner's time. One thread maps in more slowly than the owner fills, so a few share each
// stretch, a few megabytes at a time from its start on, and stay just ahead of the owner. Advice
// only, like prefault_for_writing: contents never change, and a range that is freed or moved
// before its turn comes is harmless (the system maps in what is still there, or nothing).
//
// Not thread-safe: one owner thread calls request(). The workers start with the first request
// that is large enough to matter; where no thread can be started, the range is mapped in by the
// caller instead. The destructor waits for the pieces in hand and ends the workers.
class BackgroundPrefault {
 public:
  BackgroundPrefault() = default;
  ~BackgroundPrefault();
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

  // Queues [data, data + bytes) for mapping in, after the stretch in hand. A stretch queued and
  // not yet begun is replaced. Returns at once.
  void request(void* data, std::size_t bytes);

 private:
  static constexpr std::size_t kMaxWorkers = 5;

  // Starts the workers a stretch of `bytes` calls for; whether there are any.
  bool start_workers(std::size_t bytes);
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  // The stretch in hand: [next_, end_) is still to be handed out.
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* queued_ = nullptr;
  std::size_t queued_bytes_ = 0;
  bool stopping_ = false;
  std::array<std::thread, kMaxWorkers> workers_;
  std::size_t started_ = 0;
};

}  // namespace km
