#include "parser/gpx/gpx_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "model/channel.h"
#include "prefault/background_prefault.h"
#include "prefault/memory_advice.h"

namespace km {
namespace {

constexpr std::string_view kCreator = "Kestrimondal Desktop";
constexpr std::string_view kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr std::string_view kTrackPointExtensionV2Namespace = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kSchemaLocation =
    "http://www.topografix.com/GPX/1/1 https://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
    "https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd";

// Bytes a typical point with every channel takes, for the initial reservation.
constexpr std::size_t kBytesPerPoint = 330;

constexpr const char* kNonFinitePosition = "A track point has a latitude or longitude that is not a finite number";

// Fixed notation with `digits` after the point, correctly rounded from the exact binary value.
// `v` is finite: GPX 1.1 numbers are decimals, and its readers refuse "NaN" or "inf".
std::string_view fixed(char (&buf)[352], double v, int digits) {
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  return std::string_view(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
}

void number_element(XmlWriter& w, std::string_view name, double v, int digits) {
  char buf[352];
  w.start(name);
  w.text_raw(fixed(buf, v, digits));
  w.end(name);
}

void integer_element(XmlWriter& w, std::string_view name, std::uint16_t v) {
  char buf[8];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  w.start(name);
  w.text_raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  w.end(name);
}

// The element that carries a channel, and for a measured value its digits after the point.
struct ChannelElement {
  Channel channel;
  std::string_view name;
  int digits = 0;
};

constexpr ChannelElement kElevationElement = {Channel::Elevation, "ele", 1};
// In the order of the extension's schema, which a validating reader holds a file to.
constexpr ChannelElement kTrackPointExtensionElements[] = {
    {Channel::Temperature, "gpxtpx:atemp", 1},
    {Channel::HeartRate, "gpxtpx:hr"},
    {Channel::Cadence, "gpxtpx:cad"},
    {Channel::Speed, "gpxtpx:speed", 2},
};
constexpr ChannelElement kPowerElement = {Channel::Power, "power"};

constexpr bool every_channel_has_one_element() {
  std::array<int, kChannelCount> seen{};
  ++seen[static_cast<std::size_t>(kElevationElement.channel)];
  ++seen[static_cast<std::size_t>(kPowerElement.channel)];
  for (const auto& e : kTrackPointExtensionElements) ++seen[static_cast<std::size_t>(e.channel)];
  return std::ranges::all_of(seen, [](int n) { return n == 1; });
}
static_assert(every_channel_has_one_element());

// A value that is present but not finite carries nothing a reader could take, so it is left out
// like an absent one.
bool has_element(const TrackPoint& p, const ChannelElement& e) { return has_channel_value(p, channel_spec(e.channel)); }

void channel_element(XmlWriter& w, const TrackPoint& p, const ChannelElement& e) {
  const ChannelSpec& c = channel_spec(e.channel);
  if (c.real != nullptr) number_element(w, e.name, *(p.*c.real), e.digits);
  else integer_element(w, e.name, *(p.*c.whole));
}

void time_element(XmlWriter& w, std::string_view name, const TimeValue& t) {
  w.start(name);
  append_whole_seconds_z(w.buffer(), t);
  w.end(name);
}

// False, with nothing written, for a point without a finite position.
bool write_point(XmlWriter& w, const TrackPoint& p) {
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return false;
  char buf[352];
  w.open_start("trkpt");
  w.attribute_raw("lat", fixed(buf, p.lat, 7));
  w.attribute_raw("lon", fixed(buf, p.lon, 7));
  if (has_element(p, kElevationElement)) channel_element(w, p, kElevationElement);
  if (p.time) time_element(w, "time", *p.time);
  const bool tpx = std::ranges::any_of(kTrackPointExtensionElements, [&](const auto& e) { return has_element(p, e); });
  const bool power = has_element(p, kPowerElement);
  if (tpx || power || !p.unknown_extensions.empty()) {
    w.start("extensions");
    if (tpx) {
      w.start("gpxtpx:TrackPointExtension");
      for (const auto& e : kTrackPointExtensionElements) {
        if (has_element(p, e)) channel_element(w, p, e);
      }
      w.end("gpxtpx:TrackPointExtension");
    }
    if (power) channel_element(w, p, kPowerElement);
    for (const auto& text : p.unknown_extensions) w.text(text);
    w.end("extensions");
  }
  w.end("trkpt");
  return true;
}

Result<std::string> write_document(const Track& track) {
  XmlWriter w(1024 + count_points(track) * kBytesPerPoint);
  // The text of a large track is hundreds of megabytes of fresh storage, which costs more to map
  // in than to write. A point's extensions may outgrow the estimate and move the buffer, so its
  // pages are mapped in only, never read.
  std::string& text = w.buffer();
  advise_huge_pages(text.data(), text.capacity());
  FillAhead ahead(BackgroundPrefault::Pages::kMapOnly);
  w.declaration();
  w.open_start("gpx");
  w.attribute_raw("version", "1.1");
  w.attribute_raw("creator", kCreator);
  w.attribute_raw("xmlns", kGpxNamespace);
  w.attribute_raw("xmlns:gpxtpx", kTrackPointExtensionV2Namespace);
  w.attribute_raw("xmlns:xsi", kSchemaInstanceNamespace);
  w.attribute_raw("xsi:schemaLocation", kSchemaLocation);
  const TrackMetadata& m = track.metadata;
  if (m.time) {
    w.start("metadata");
    time_element(w, "time", *m.time);
    w.end("metadata");
  }
  // GPX 1.1's order: name, cmt, desc, src, link, number, type.
  w.start("trk");
  if (m.name) write_text_element(w, "name", *m.name);
  if (m.description) write_text_element(w, "desc", *m.description);
  if (m.activity_type) write_text_element(w, "type", *m.activity_type);
  for (const auto& segment : track.segments) {
    w.start("trkseg");
    for (const auto& point : segment.points) {
      if (!write_point(w, point)) return AppError::export_error(kNonFinitePosition);
      ahead.pass(text.data(), text.size(), text.capacity());
    }
    w.end("trkseg");
  }
  w.end("trk");
  w.end("gpx");
  return w.take();
}

}  // namespace

void write_text_element(XmlWriter& writer, std::string_view name, std::string_view text) {
  writer.start(name);
  writer.text(text);
  writer.end(name);
}

AppError xml_write_error(std::string_view what) {
  return AppError::export_error("XML write error: " + std::string(what));
}

Result<std::string> write_gpx(const Track& track) {
  try {
    return write_document(track);
  } catch (const std::bad_alloc&) {
    return xml_write_error("out of memory");
  } catch (const std::length_error&) {
    return xml_write_error("document too large");
  }
}

}  // namespace km
