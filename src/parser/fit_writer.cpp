/*
 * Refuses FIT export: the track is ignored and an export error returned.
 */
#include "parser/fit_writer.h"

namespace km {

Result<std::string> write_fit(const Track&) { return AppError::export_error("FIT writer not available"); }

}  // namespace km
