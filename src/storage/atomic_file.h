#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace km {

// The whole content of a file, or an IoError with the system's text:
// "<message> (os error <errno>)". A path holding a NUL byte names no file: an IoError without
// an error number, before anything is opened (the same in write_file_atomically).
Result<std::string> read_whole_file(const std::string& path);

struct Written {};

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`, so an
// existing file is replaced only by complete new content. On failure the old file is untouched,
// the temporary is removed, and the IoError carries the system's text. A `path` that is a link
// to a file replaces the file it names (the link stays), and a replaced file keeps its mode.
Result<Written> write_file_atomically(const std::string& path, std::string_view bytes);

// "<strerror(err)> (os error <err>)".
std::string os_error_text(int err);

}  // namespace km
