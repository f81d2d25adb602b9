// Any input gives a Track or a ParseError with one of the reader's messages, with valid UTF-8
// in every text, and a model no larger than a small multiple of the input; read in stretches
// side by side, the same outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "model/utf8.h"
#include "parser/gpx/gpx_reader.h"

namespace {

constexpr std::string_view kMessages[] = {
    "Empty input",
    "XML error: ",
    "UTF-8 error: ",
    "Not a valid GPX file: document element is <",
    "Not a valid GPX file: missing <gpx> root element",
    "Not a valid GPX file: unexpected end of file before </gpx>",
};

// A one-point segment holds one 120-byte point for "<trkseg><trkpt/></trkseg>"; with the
// doubling of vectors no more than this many model bytes per input byte are expected.
constexpr std::size_t kModelBytesPerInputByte = 64;
constexpr std::size_t kModelBytesSlack = 4096;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_text(const std::optional<std::string>& text) {
  if (text) check(km::is_valid_utf8(*text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto result = km::read_gpx(bytes);
  // Read in stretches side by side, wherever they begin, the document reads as it does in one go.
  const auto split = km::read_gpx_in_stretches(bytes, 3, 1);
  check(split.ok() == result.ok());
  check(result.ok() ? split.value() == result.value() : split.error().message() == result.error().message());
  if (!result.ok()) {
    check(result.error().kind() == km::AppError::Kind::ParseError);
    const std::string& message = result.error().message();
    check(km::is_valid_utf8(message));
    bool known = false;
    for (const auto m : kMessages) known = known || message.starts_with(m);
    check(known);
    return 0;
  }
  const km::Track& track = result.value();
  check(!track.source_path && track.extensions.empty() && track.metadata.properties.empty());
  check_text(track.metadata.name);
  check_text(track.metadata.activity_type);
  check_text(track.metadata.description);
  check_text(track.metadata.creator);
  std::size_t model = track.segments.capacity() * sizeof(km::TrackSegment);
  for (const auto& segment : track.segments) {
    model += segment.points.capacity() * sizeof(km::TrackPoint);
    for (const auto& point : segment.points) check(point.unknown_extensions.empty());
  }
  check(model <= kModelBytesPerInputByte * size + kModelBytesSlack);
  return 0;
}
