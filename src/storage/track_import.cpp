#include "storage/track_import.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "parser/path_parts.h"
#include "parser/track_format.h"
#include "storage/atomic_file.h"

namespace km {
namespace {

Result<Track> read_and_parse(const std::string& path, std::string& storage) {
  // A file that cannot be read says so whatever its name; one that can is read only when its
  // name says a format we read.
  auto file = ReadableFile::open(path);
  if (!file) {
    storage.clear();
    return file.error();
  }
  const auto format = import_format_of(path);
  if (!format) return format.error();
  auto bytes = file->read_all(std::move(storage));
  storage.clear();
  if (!bytes) return bytes.error();
  storage = std::move(*bytes);
  return parse_as(**format, path, storage);
}

}  // namespace

Result<Track> import_track_file(const std::string& path) {
  std::string storage;
  return import_track_file(path, storage);
}

Result<Track> import_track_file(const std::string& path, std::string& storage) {
  // A file can hold far more points than memory: a few bytes per record of a FIT file become a
  // point of some eighty bytes. Such an import fails like any other, and the process goes
  // on serving.
  try {
    return read_and_parse(path, storage);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return AppError::io("Not enough memory to import " + std::string(path_file_name(path).value_or(path)));
}

}  // namespace km
