/*
 * Answers any input with a ParseError, giving empty input its own message.
 */
#include "parser/gpx_reader.h"

namespace km {

Result<Track> read_gpx(std::string_view bytes) {
  if (bytes.empty()) return AppError::parse("Empty input");
  return AppError::parse("XML error: reader not available");
}

}  // namespace km
