#pragma once

#include <string>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The Track of the file at `path`, read the way an import reads it. The file is opened first, as
// ReadableFile opens it (a regular file only, never more than its size when opened; IoError), so
// a file that cannot be read fails so whatever its name; then the extension is checked, so an
// unsupported name fails (ParseError, as import_format_of) before any byte is read; then the
// file is read and parsed by the reader of that format (parse_as; ParseError).
// An import that runs out of memory fails with the IoError "Not enough memory to import <file
// name>", with everything it had allocated released.
Result<Track> import_track_file(const std::string& path);
// The same, with the file read into `storage` (its capacity used when large enough), which holds
// the file's bytes afterwards, or nothing when reading failed: for a caller that puts the storage
// to another use once the Track is built.
Result<Track> import_track_file(const std::string& path, std::string& storage);

}  // namespace km
