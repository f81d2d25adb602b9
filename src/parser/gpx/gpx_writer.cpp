#include "parser/gpx/gpx_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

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

// The element that carries each channel, and for a measured value its digits after the point,
// keyed by Channel in the order of kChannels.
struct ChannelElement {
  std::string_view name;
  int digits = 0;
};
constexpr std::array<ChannelElement, kChannelCount> kChannelElements = {{
    {"gpxtpx:hr"},
    {"gpxtpx:cad"},
    {"power"},
    {"gpxtpx:atemp", 1},
    {"gpxtpx:speed", 2},
    {"ele", 1},
}};
// The channels of the TrackPointExtension, in the order of its schema, which a validating reader
// holds a file to. Elevation stands in the point itself, power in the extensions beside it.
constexpr std::array<Channel, 4> kTrackPointExtensionChannels = {
    Channel::Temperature, Channel::HeartRate, Channel::Cadence, Channel::Speed,
};

constexpr bool every_channel_written_once() {
  std::array<int, kChannelCount> seen{};
  ++seen[static_cast<std::size_t>(Channel::Elevation)];
  ++seen[static_cast<std::size_t>(Channel::Power)];
  for (Channel c : kTrackPointExtensionChannels) ++seen[static_cast<std::size_t>(c)];
  return std::ranges::all_of(seen, [](int n) { return n == 1; });
}
static_assert(every_channel_written_once());

// A value that is present but not finite carries nothing a reader could take, so it is left out
// like an absent one. The channel is a constant, so that every point's tests read their members
// straight.
template <Channel C>
[[gnu::always_inline]] inline bool has_element(const TrackPoint& p) {
  return has_channel_value(p, channel_spec(C));
}

template <Channel C>
[[gnu::always_inline]] inline void channel_element(XmlWriter& w, const TrackPoint& p) {
  constexpr const ChannelSpec& c = channel_spec(C);
  constexpr const ChannelElement& e = kChannelElements[static_cast<std::size_t>(C)];
  if constexpr (c.real != nullptr) number_element(w, e.name, *(p.*c.real), e.digits);
  else integer_element(w, e.name, *(p.*c.whole));
}

template <std::size_t... I>
[[gnu::always_inline]] inline bool has_track_point_extension(const TrackPoint& p, std::index_sequence<I...>) {
  return (has_element<kTrackPointExtensionChannels[I]>(p) || ...);
}

template <std::size_t... I>
[[gnu::always_inline]] inline void track_point_extension(XmlWriter& w, const TrackPoint& p, std::index_sequence<I...>) {
  ((has_element<kTrackPointExtensionChannels[I]>(p) ? channel_element<kTrackPointExtensionChannels[I]>(w, p) : void()),
   ...);
}
constexpr auto kTrackPointExtensionIndices = std::make_index_sequence<kTrackPointExtensionChannels.size()>{};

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
  if (has_element<Channel::Elevation>(p)) channel_element<Channel::Elevation>(w, p);
  if (p.time) time_element(w, "time", *p.time);
  const bool tpx = has_track_point_extension(p, kTrackPointExtensionIndices);
  const bool power = has_element<Channel::Power>(p);
  if (tpx || power || !p.unknown_extensions.empty()) {
    w.start("extensions");
    if (tpx) {
      w.start("gpxtpx:TrackPointExtension");
      track_point_extension(w, p, kTrackPointExtensionIndices);
      w.end("gpxtpx:TrackPointExtension");
    }
    if (power) channel_element<Channel::Power>(w, p);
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
