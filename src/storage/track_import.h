#pragma once

#include <string>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The Track of the file at `path`, read the way an import reads it. The extension is checked
// first, so an unsupported name fails (ParseError, as import_format_of) without the file being
// opened; then the file is read as read_whole_file reads it (a regular file only, never more than
// its size when opened; IoError) and parsed by the reader of that format (parse_as; ParseError).
// An import that runs out of memory fails with the IoError "Not enough memory to import <file
// name>", with everything it had allocated released.
Result<Track> import_track_file(const std::string& path);
// The same, with the file read into `storage` (its capacity used when large enough), which holds
// the file's bytes afterwards, or nothing when reading failed: for a caller that puts the storage
// to another use once the Track is built.
Result<Track> import_track_file(const std::string& path, std::string& storage);

}  // namespace km
