#pragma once

#include <string>

#include "error/result.h"
#include "model/track.h"
#include "storage/atomic_file.h"

namespace km {

// Encodes `track` for `path` by its extension (write_by_extension) and replaces `path` with
// the result (as AtomicFileWriter). A large FIT file is stored stretch by stretch while it is
// encoded, so that the disk works alongside the encoding (not one written in place, which gets
// its bytes once they are complete). An ExportError outranks an IoError; on any failure `path`
// is untouched (short of a disk failing mid-write in place) and no temporary is left. Never
// changes the Track.
// `storage` may serve as the room the file is built in (its contents are disregarded): a caller
// done with a buffer of about the file's size spares the first touch of as many fresh pages.
Result<Written> export_track_file(const Track& track, const std::string& path, std::string storage = {});

}  // namespace km
