#include "prefault/background_prefault.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "prefault/helper_threads.h"
#include "prefault/memory_advice.h"

namespace km {

// An owner's stretches. The ranges are the pool's, under its mutex; the counters are read by the
// threads without it.
struct BackgroundPrefault::Stretches {
  explicit Stretches(bool read) : read_pages(read) {}

  const bool read_pages;
  // The stretch in hand: [next, end) is still to be handed out.
  char* next = nullptr;
  char* end = nullptr;
  char* queued = nullptr;
  std::size_t queued_bytes = 0;
  bool pending = false;  // in the pool's list of owners with work
  // Raised by settle(): a piece taken under an older value is no longer read.
  std::atomic<std::uint64_t> generation{0};
  std::atomic<int> reading{0};  // threads reading pages of this owner's storage

  bool has_work() const { return next != end || queued != nullptr; }
};

namespace {

using Stretches = BackgroundPrefault::Stretches;

// A thread takes this much at a time, on its boundaries: one huge page where there are such.
constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;

// Below this, the owner maps its storage in about as fast as it would hand the work on.
constexpr std::size_t kWorthMappingAside = std::size_t{1} << 20;

// A stretch is shared by one thread for each few megabytes of it, up to one for each processor
// beside the owner's and a cap: mapping in is bounded by the system's fault handling, and more
// threads than that only contend for it.
constexpr std::size_t kBytesPerThread = std::size_t{2} << 20;
constexpr std::size_t kMaxThreads = 3;

std::size_t threads_for(std::size_t bytes) {
  return std::clamp<std::size_t>(bytes / kBytesPerThread, 1, helper_threads(kMaxThreads));
}

// Reads a byte of each page of [data, data + bytes) through the process's own addresses, until
// the owner settles. The owner may be writing those bytes meanwhile: the reads are the
// processor's own, out of the compiler's sight, and their values are dropped.
void read_each_page([[maybe_unused]] const char* data, [[maybe_unused]] std::size_t bytes,
                    [[maybe_unused]] const Stretches& owner, [[maybe_unused]] std::uint64_t generation) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  for (std::uintptr_t p = (at + page - 1) / page * page; p < at + bytes; p += page) {
    if (owner.generation.load() != generation) return;
    unsigned value;
#if defined(__x86_64__)
    asm volatile("movzbl (%1), %0" : "=r"(value) : "r"(p));
#else
    asm volatile("ldrb %w0, [%1]" : "=r"(value) : "r"(p));
#endif
  }
#endif
}

// The process's mapping-in threads and the owners with work for them, served in turn of asking.
// Never destroyed: its threads may be inside a system call for a piece when the process ends.
class Pool {
 public:
  static Pool& instance() {
    static Pool* const pool = new Pool;
    return *pool;
  }

  // Whether there is at least one thread, starting up to `want` in all.
  bool start_threads(std::size_t want) {
    std::lock_guard lock(mutex_);
    while (threads_ < want) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::exception&) {  // no thread, or no memory for one
        break;
      }
      ++threads_;
    }
    return threads_ > 0;
  }

  void request(const std::shared_ptr<Stretches>& owner, char* data, std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      if (owner->next == owner->end) {
        owner->next = data;
        owner->end = data + bytes;
      } else {
        owner->queued = data;
        owner->queued_bytes = bytes;
      }
      if (!owner->pending) {
        owner->pending = true;
        owners_.push_back(owner);
      }
    }
    wake_.notify_all();
  }

  void settle(Stretches& owner) {
    {
      std::lock_guard lock(mutex_);
      owner.next = owner.end = owner.queued = nullptr;
      owner.generation.fetch_add(1);
    }
    // Whoever began reading before the raise sees it at its next page.
    for (int n = owner.reading.load(); n != 0; n = owner.reading.load()) owner.reading.wait(n);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return !owners_.empty(); });
      std::shared_ptr<Stretches> owner = owners_.front();
      if (!owner->has_work()) {
        owner->pending = false;
        owners_.pop_front();
        continue;
      }
      if (owner->next == owner->end) {
        owner->next = owner->queued;
        owner->end = owner->queued + owner->queued_bytes;
        owner->queued = nullptr;
      }
      char* const from = owner->next;
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(from);
      const std::uintptr_t piece_end = (at / kPiece + 1) * kPiece;
      const std::size_t bytes = std::min<std::size_t>(piece_end - at, static_cast<std::size_t>(owner->end - from));
      owner->next = from + bytes;
      const std::uint64_t generation = owner->generation.load();
      lock.unlock();
      // A range the system would not map in is left to the owner's own first writes.
      if (map_in_for_writing(from, bytes) && owner->read_pages) {
        owner->reading.fetch_add(1);
        // Either settle() raised the generation before this thread counted itself in, and the
        // reading stops at once, or settle() waits for the count.
        read_each_page(from, bytes, *owner, generation);
        if (owner->reading.fetch_sub(1) == 1) owner->reading.notify_all();
      }
      owner.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Stretches>> owners_;
  std::size_t threads_ = 0;
};

}  // namespace

BackgroundPrefault::BackgroundPrefault(Pages pages)
    : stretches_(std::make_shared<Stretches>(pages == Pages::kRead)) {}

BackgroundPrefault::~BackgroundPrefault() { settle(); }

void BackgroundPrefault::request(void* data, std::size_t bytes) {
  if (bytes < kWorthMappingAside) return;
  Pool& pool = Pool::instance();
  if (!pool.start_threads(threads_for(bytes))) {
    prefault_for_writing(data, bytes);
    return;
  }
  pool.request(stretches_, static_cast<char*>(data), bytes);
}

void BackgroundPrefault::settle() { Pool::instance().settle(*stretches_); }

void FillAhead::ask(char* data, std::size_t filled, std::size_t capacity) {
  constexpr std::size_t kMinStretch = std::size_t{4} << 20;
  constexpr std::size_t kMaxStretch = std::size_t{16} << 20;
  if (data != buffer_) {
    buffer_ = data;
    const std::size_t bytes = std::min(capacity - filled, 2 * kMinStretch);
    prefault_.request(data + filled, bytes);
    ahead_from_ = filled + bytes / 2;
    ahead_end_ = filled + bytes;
    return;
  }
  const std::size_t from = std::max(ahead_end_, filled);
  const std::size_t bytes = std::min({capacity - from, std::max(filled, kMinStretch), kMaxStretch});
  if (bytes == 0) {
    ahead_from_ = capacity;
    return;
  }
  prefault_.request(data + from, bytes);
  ahead_from_ = from;
  ahead_end_ = from + bytes;
}

}  // namespace km
