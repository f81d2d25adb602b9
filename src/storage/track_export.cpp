#include "storage/track_export.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "parser/sink/stretch_sink.h"
#include "parser/track_format.h"

namespace km {
namespace {

// Stores the stretches an encoder tells early into the file being written, opening it with the
// first one. Remembers [from, to) of what was stored, unless the stretches came with a gap.
// Storing copies each stretch into the system's cache, whose pages are fresh memory on their
// first touch: a thread of its own does it while the encoder goes on, and the encoder settles
// before it moves or frees what it told. Where no thread can be started, stretches are stored
// as they come. The members below are the encoder's to read once it has settled.
class EarlyStretches final : public StretchSink {
 public:
  EarlyStretches(const std::string& path, std::string storage) : path_(path), storage_(std::move(storage)) {}
  ~EarlyStretches() override {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  EarlyStretches(const EarlyStretches&) = delete;
  EarlyStretches& operator=(const EarlyStretches&) = delete;

  std::string take_storage() override { return std::move(storage_); }

  void store(std::uint64_t offset, std::string_view bytes) override {
    if (!worker_.joinable() && !no_worker_) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::exception&) {  // no thread, or no memory for one
        no_worker_ = true;
      }
    }
    if (no_worker_) {
      store_now(offset, bytes);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({offset, bytes});
    }
    wake_.notify_all();
  }

  void settle() override {
    if (!worker_.joinable()) return;
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

  std::optional<AtomicFileWriter> file;
  std::optional<AppError> io_failure;
  std::exception_ptr failure;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool gap = false;

 private:
  struct Stretch {
    std::uint64_t offset;
    std::string_view bytes;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const Stretch next = queue_.front();
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      // What fails here (memory for the file's names) is thrown on the encoder's thread once it
      // settles: an exception that left this thread would end the process.
      try {
        store_now(next.offset, next.bytes);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      if (queue_.empty()) settled_.notify_all();
    }
  }

  void store_now(std::uint64_t offset, std::string_view bytes) {
    if (io_failure || failure) return;
    if (!file) {
      auto opened = AtomicFileWriter::open(path_);
      if (!opened) {
        io_failure = opened.error();
        return;
      }
      file.emplace(std::move(*opened));
      from = to = offset;
      // A file written in place would show a half-written file should the encoding fail: it
      // gets its bytes once they are all there.
      gap = file->in_place();
    }
    if (file->in_place()) return;
    gap |= offset != to;
    if (auto written = file->write_at(offset, bytes); !written) {
      io_failure = written.error();
      return;
    }
    to = offset + bytes.size();
  }

  const std::string& path_;
  std::string storage_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::deque<Stretch> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool no_worker_ = false;
  std::thread worker_;
};

}  // namespace

Result<Written> export_track_file(const Track& track, const std::string& path, std::string storage) {
  EarlyStretches early(path, std::move(storage));
  const Result<std::string> bytes = write_by_extension(track, path, &early);
  early.settle();
  if (early.failure) std::rethrow_exception(early.failure);
  if (!bytes) return bytes.error();
  if (early.io_failure) return *early.io_failure;
  if (!early.file) return write_file_atomically(path, *bytes);

  const std::string_view all = *bytes;
  if (early.gap || early.to > all.size()) {
    early.from = early.to = 0;
  }
  if (auto head = early.file->write_at(0, all.substr(0, early.from)); !head) return head;
  if (auto tail = early.file->write_at(early.to, all.substr(early.to)); !tail) return tail;
  return early.file->commit();
}

}  // namespace km
