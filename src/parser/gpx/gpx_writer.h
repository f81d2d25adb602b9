#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/track.h"
#include "parser/xml/xml_writer.h"

namespace km {

// The compact GPX 1.1 document of a Track (TrackPointExtension v2 for the sensor channels): no
// indentation, no line breaks, no trailing newline. An optional value that is not finite is left
// out as if absent. Fails, returning no bytes, with an ExportError for a point whose latitude or
// longitude is not finite, or with the XML writer's ("XML write error: ..."). The track-level
// extensions, the metadata's creator and properties, and the source path are not written.
Result<std::string> write_gpx(const Track& track);

// Start tag, escaped text, end tag.
void write_text_element(XmlWriter& writer, std::string_view name, std::string_view text);

// The ExportError for a failure of the XML writer.
AppError xml_write_error(std::string_view what);

}  // namespace km
