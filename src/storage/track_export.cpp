#include "storage/track_export.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "parser/export_dispatch.h"

namespace km {

Result<Written> export_track_file(const Track& track, const std::string& path) {
  std::optional<AtomicFileWriter> file;
  std::optional<AppError> io_failure;
  // The stretches stored early: [told_from, told_to) of the file, unless they came with a gap.
  std::uint64_t told_from = 0;
  std::uint64_t told_to = 0;
  bool gap = false;
  const FitFinalBytes store_early = [&](std::uint64_t offset, std::string_view bytes) {
    if (io_failure) return;
    if (!file) {
      auto opened = AtomicFileWriter::open(path);
      if (!opened) {
        io_failure = opened.error();
        return;
      }
      file.emplace(std::move(*opened));
      told_from = told_to = offset;
    }
    gap |= offset != told_to;
    if (auto written = file->write_at(offset, bytes); !written) {
      io_failure = written.error();
      return;
    }
    told_to = offset + bytes.size();
  };

  const Result<std::string> bytes = write_by_extension(track, path, store_early);
  if (!bytes) return bytes.error();
  if (io_failure) return *io_failure;
  if (!file) return write_file_atomically(path, *bytes);

  const std::string_view all = *bytes;
  if (gap || told_to > all.size()) {
    told_from = told_to = 0;
  }
  if (auto head = file->write_at(0, all.substr(0, told_from)); !head) return head;
  if (auto tail = file->write_at(told_to, all.substr(told_to)); !tail) return tail;
  return file->commit();
}

}  // namespace km
