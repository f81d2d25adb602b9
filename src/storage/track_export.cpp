#include "storage/track_export.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "model/stretch_sink.h"
#include "parser/track_format.h"

namespace km {
namespace {

// Stores the stretches an encoder tells early into the file being written, opening it with the
// first one. Remembers [from, to) of what was stored, unless the stretches came with a gap.
class EarlyStretches final : public StretchSink {
 public:
  EarlyStretches(const std::string& path, std::string storage) : path_(path), storage_(std::move(storage)) {}

  std::string take_storage() override { return std::move(storage_); }

  void store(std::uint64_t offset, std::string_view bytes) override {
    if (io_failure) return;
    if (!file) {
      auto opened = AtomicFileWriter::open(path_);
      if (!opened) {
        io_failure = opened.error();
        return;
      }
      file.emplace(std::move(*opened));
      from = to = offset;
    }
    gap |= offset != to;
    if (auto written = file->write_at(offset, bytes); !written) {
      io_failure = written.error();
      return;
    }
    to = offset + bytes.size();
  }

  std::optional<AtomicFileWriter> file;
  std::optional<AppError> io_failure;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool gap = false;

 private:
  const std::string& path_;
  std::string storage_;
};

}  // namespace

Result<Written> export_track_file(const Track& track, const std::string& path, std::string storage) {
  EarlyStretches early(path, std::move(storage));
  const Result<std::string> bytes = write_by_extension(track, path, &early);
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
