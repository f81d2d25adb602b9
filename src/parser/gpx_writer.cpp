/*
 * Returns an ExportError for any track, without examining it.
 */
#include "parser/gpx_writer.h"

namespace km {

Result<std::string> write_gpx(const Track&) { return AppError::export_error("GPX writer not available"); }

}  // namespace km
