#include "parser/gpx/gpx_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/channel.h"
#include "model/utf8.h"
#include "parser/gpx/gpx_values.h"
#include "parser/xml/xml_pull_reader.h"
#include "prefault/memory_advice.h"

namespace km {
namespace {

// Extension namespaces, compared with the whole URI byte for byte.
constexpr std::string_view kTrackPointExtensionV2Uri = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
constexpr std::string_view kTrackPointExtensionV1Uri = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
constexpr std::string_view kGpxDataUri = "http://www.cluetrust.com/XML/GPXDATA/1/0";
constexpr std::string_view kPowerExtensionUri = "http://www.garmin.com/xmlschemas/PowerExtension/v1";
static_assert(kTrackPointExtensionV2Uri.size() == 55 && kTrackPointExtensionV1Uri.size() == 55);
static_assert(kGpxDataUri.size() == 40 && kPowerExtensionUri.size() == 50);

constexpr std::string_view kRootElement = "gpx";
constexpr std::string_view kCreatorAttribute = "creator";
constexpr std::string_view kLatAttribute = "lat";
constexpr std::string_view kLonAttribute = "lon";

constexpr const char* kEmptyInputMessage = "Empty input";
constexpr const char* kXmlErrorPrefix = "XML error: ";
constexpr const char* kUtf8ErrorPrefix = "UTF-8 error: ";
constexpr const char* kMissingRootMessage = "Not a valid GPX file: missing <gpx> root element";
constexpr const char* kUnclosedRootMessage = "Not a valid GPX file: unexpected end of file before </gpx>";

AppError wrong_root(std::string_view local_name) {
  return AppError::parse("Not a valid GPX file: document element is <" + to_valid_utf8(local_name) +
                         ">, expected <gpx>");
}

// How an element takes part, by its namespace against the document element's.
enum class ElementClass { Gpx, Unnamespaced, TrackPointExtension, GpxData, PowerExtension, Ignored };

// The local names of the GPX vocabulary that the reader acts on.
enum class GpxName { Trk, Trkpt, Trkseg, Metadata, Extensions, Ele, Name, Type, Desc, Time, Other };

GpxName gpx_name(std::string_view n) {
  switch (n.size()) {
    case 3:
      if (n == "trk") return GpxName::Trk;
      if (n == "ele") return GpxName::Ele;
      break;
    case 4:
      if (n == "time") return GpxName::Time;
      if (n == "name") return GpxName::Name;
      if (n == "type") return GpxName::Type;
      if (n == "desc") return GpxName::Desc;
      break;
    case 5:
      if (n == "trkpt") return GpxName::Trkpt;
      break;
    case 6:
      if (n == "trkseg") return GpxName::Trkseg;
      break;
    case 8:
      if (n == "metadata") return GpxName::Metadata;
      break;
    case 10:
      if (n == "extensions") return GpxName::Extensions;
      break;
    default:
      break;
  }
  return GpxName::Other;
}

// The vocabularies whose elements name channels, the columns of kChannelNames: unprefixed
// elements inside a point's extensions, and three extension namespaces.
enum class Vocabulary { Unnamespaced, TrackPointExtension, GpxData, PowerExtension };
constexpr std::size_t kVocabularies = 4;

// The field whose text feeds each channel, and the local names (exact, case-sensitive; an empty
// one stands for none) by which each vocabulary names it, keyed by Channel in the order of
// kChannels. Elevation comes from the GPX vocabulary's own ele.
struct ChannelNames {
  GpxTextField field;
  std::array<std::array<std::string_view, 2>, kVocabularies> names;
};
constexpr std::array<ChannelNames, kChannelCount> kChannelNames = {{
    // unnamespaced, TrackPointExtension, GpxData, PowerExtension
    {GpxTextField::HeartRate, {{{"hr", "heartrate"}, {"hr"}, {"hr", "heartrate"}, {}}}},
    {GpxTextField::Cadence, {{{"cad", "cadence"}, {"cad"}, {"cadence"}, {}}}},
    {GpxTextField::Power, {{{"power"}, {"power"}, {"power"}, {"power", "PowerInWatts"}}}},
    {GpxTextField::Temperature, {{{"temp", "atemp"}, {"atemp"}, {"temp"}, {}}}},
    {GpxTextField::Speed, {{{"speed"}, {"speed"}, {"speed"}, {}}}},
    {GpxTextField::Elevation, {}},
}};

template <Vocabulary V, std::size_t C>
[[gnu::always_inline]] inline bool names_channel(std::string_view n) {
  constexpr const std::array<std::string_view, 2>& names = kChannelNames[C].names[static_cast<std::size_t>(V)];
  if constexpr (names[0].empty()) return false;
  else if constexpr (names[1].empty()) return n == names[0];
  else return n == names[0] || n == names[1];
}

// Unrolled when compiling, so that each name is compared as a constant: the reader asks this of
// every extension element.
template <Vocabulary V>
GpxTextField field_named(std::string_view n) {
  return [&]<std::size_t... C>(std::index_sequence<C...>) {
    GpxTextField f = GpxTextField::None;
    (void)((names_channel<V, C>(n) && (f = kChannelNames[C].field, true)) || ...);
    return f;
  }(std::make_index_sequence<kChannelCount>{});
}

// The channel that each field feeds, by the field's value: the reader asks this of every text.
constexpr std::size_t kFieldSlots = [] {
  std::size_t n = 0;
  for (const ChannelNames& c : kChannelNames) n = std::max(n, static_cast<std::size_t>(c.field) + 1);
  return n;
}();
constexpr std::array<const ChannelSpec*, kFieldSlots> kChannelOfField = [] {
  std::array<const ChannelSpec*, kFieldSlots> of{};
  for (std::size_t c = 0; c < kChannelCount; ++c) of[static_cast<std::size_t>(kChannelNames[c].field)] = &kChannels[c];
  return of;
}();

const ChannelSpec* channel_fed_by(GpxTextField f) {
  const auto i = static_cast<std::size_t>(f);
  return i < kFieldSlots ? kChannelOfField[i] : nullptr;
}

void read_channel(TrackPoint& p, const ChannelSpec& c, std::string_view text) {
  if (c.real != nullptr) p.*c.real = read_gpx_number(text);
  else p.*c.whole = read_gpx_u16(text);
}

// push_back with the same doubling as std::vector (so a small segment keeps little spare room),
// but the new storage is advised before the points are moved into it.
void append_point(std::vector<TrackPoint>& points, TrackPoint&& point) {
  if (points.size() == points.capacity()) {
    std::vector<TrackPoint> bigger;
    bigger.reserve(points.empty() ? 1 : points.capacity() * 2);
    advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(TrackPoint));
    bigger.insert(bigger.end(), std::make_move_iterator(points.begin()), std::make_move_iterator(points.end()));
    points.swap(bigger);
  }
  points.push_back(std::move(point));
}

// The working state of one read_gpx call.
class GpxBuilder {
 public:
  explicit GpxBuilder(XmlPullReader& reader) : reader_(reader) {}

  std::optional<AppError> start_element();
  void end_element();
  std::optional<AppError> text();
  Result<Track> finish();

 private:
  ElementClass classify(const XmlNamespace& ns);
  void start_gpx_element(std::string_view local);
  void end_gpx_element(std::string_view local);
  void apply_text(std::string_view text);

  XmlPullReader& reader_;
  GpxTextField field_ = GpxTextField::None;
  bool in_trk_ = false;
  bool in_metadata_ = false;
  bool in_extensions_ = false;
  bool in_trkpt_ = false;
  std::size_t depth_ = 0;
  bool root_seen_ = false;
  bool root_has_namespace_ = false;
  std::string_view root_namespace_;
  bool root_closed_ = false;
  // The class of the last namespace URI classified, by the address of its bytes in the input:
  // the elements of one namespace share the bytes of their declaration.
  const char* classified_uri_ = nullptr;
  std::size_t classified_size_ = 0;
  ElementClass classified_ = ElementClass::Ignored;
  std::optional<std::vector<TrackPoint>> current_segment_;
  std::optional<TrackPoint> current_point_;
  std::vector<TrackSegment> segments_;
  TrackMetadata metadata_;
};

ElementClass GpxBuilder::classify(const XmlNamespace& ns) {
  switch (ns.kind) {
    case XmlNamespaceKind::UnknownPrefix:
      return ElementClass::Ignored;
    case XmlNamespaceKind::None:
      return root_has_namespace_ ? ElementClass::Unnamespaced : ElementClass::Gpx;
    case XmlNamespaceKind::Uri:
      break;
  }
  if (ns.uri.data() == classified_uri_ && ns.uri.size() == classified_size_) return classified_;
  ElementClass c = ElementClass::Ignored;
  if (root_has_namespace_ && ns.uri == root_namespace_) {
    c = ElementClass::Gpx;
  } else if (ns.uri == kTrackPointExtensionV2Uri || ns.uri == kTrackPointExtensionV1Uri) {
    c = ElementClass::TrackPointExtension;
  } else if (ns.uri == kGpxDataUri) {
    c = ElementClass::GpxData;
  } else if (ns.uri == kPowerExtensionUri) {
    c = ElementClass::PowerExtension;
  }
  classified_uri_ = ns.uri.data();
  classified_size_ = ns.uri.size();
  classified_ = c;
  return c;
}

std::optional<AppError> GpxBuilder::start_element() {
  const std::string_view local = reader_.local_name();
  const XmlNamespace& ns = reader_.element_namespace();
  if (depth_ == 0) {
    if (local != kRootElement) return wrong_root(local);
    root_seen_ = true;
    root_has_namespace_ = ns.kind == XmlNamespaceKind::Uri;
    root_namespace_ = root_has_namespace_ ? ns.uri : std::string_view();
    classified_uri_ = nullptr;
    if (const auto creator = reader_.attribute(kCreatorAttribute)) metadata_.creator = to_valid_utf8(*creator);
    depth_ = 1;
  } else {
    ++depth_;
  }
  GpxTextField f = GpxTextField::None;
  switch (classify(ns)) {
    case ElementClass::Gpx:
      start_gpx_element(local);
      return std::nullopt;
    case ElementClass::Unnamespaced:
      if (in_extensions_ && in_trkpt_) f = map_extension_element(local);
      break;
    case ElementClass::TrackPointExtension:
      f = field_named<Vocabulary::TrackPointExtension>(local);
      break;
    case ElementClass::GpxData:
      f = field_named<Vocabulary::GpxData>(local);
      break;
    case ElementClass::PowerExtension:
      f = field_named<Vocabulary::PowerExtension>(local);
      break;
    case ElementClass::Ignored:
      break;
  }
  if (f != GpxTextField::None) field_ = f;
  return std::nullopt;
}

void GpxBuilder::start_gpx_element(std::string_view local) {
  const GpxName name = gpx_name(local);
  switch (name) {
    case GpxName::Trk:
      in_trk_ = true;
      return;
    case GpxName::Trkpt: {
      TrackPoint& p = current_point_.emplace();
      if (const auto lat = reader_.attribute(kLatAttribute)) p.lat = read_gpx_number(*lat).value_or(0.0);
      if (const auto lon = reader_.attribute(kLonAttribute)) p.lon = read_gpx_number(*lon).value_or(0.0);
      in_trkpt_ = true;
      return;
    }
    case GpxName::Trkseg:
      current_segment_.emplace();
      return;
    case GpxName::Metadata:
      in_metadata_ = true;
      return;
    case GpxName::Extensions:
      in_extensions_ = true;
      return;
    default:
      break;
  }
  if (in_extensions_ && in_trkpt_) {
    if (const GpxTextField f = map_extension_element(local); f != GpxTextField::None) field_ = f;
    return;
  }
  switch (name) {
    case GpxName::Ele:
      if (in_trkpt_) field_ = GpxTextField::Elevation;
      break;
    case GpxName::Name:
    case GpxName::Type:
    case GpxName::Desc:
      if (in_trk_ && !in_trkpt_) {
        field_ = name == GpxName::Name   ? GpxTextField::Name
                 : name == GpxName::Type ? GpxTextField::Type
                                         : GpxTextField::Desc;
      }
      break;
    case GpxName::Time:
      if (in_metadata_) {
        field_ = GpxTextField::MetadataTime;
      } else if (in_trkpt_) {
        field_ = GpxTextField::PointTime;
      }
      break;
    default:
      break;
  }
}

void GpxBuilder::end_element() {
  if (depth_ > 0) --depth_;
  if (depth_ == 0) root_closed_ = true;
  const std::string_view local = reader_.local_name();
  switch (classify(reader_.element_namespace())) {
    case ElementClass::Gpx:
      end_gpx_element(local);
      break;
    case ElementClass::Unnamespaced:
      if (in_extensions_) field_ = GpxTextField::None;
      break;
    case ElementClass::TrackPointExtension:
      if (field_named<Vocabulary::TrackPointExtension>(local) != GpxTextField::None) field_ = GpxTextField::None;
      break;
    case ElementClass::GpxData:
    case ElementClass::PowerExtension:
      field_ = GpxTextField::None;
      break;
    case ElementClass::Ignored:
      break;
  }
}

void GpxBuilder::end_gpx_element(std::string_view local) {
  switch (gpx_name(local)) {
    case GpxName::Trk:
      in_trk_ = false;
      break;
    case GpxName::Trkpt:
      if (current_point_ && current_segment_) append_point(*current_segment_, std::move(*current_point_));
      current_point_.reset();
      in_trkpt_ = false;
      break;
    case GpxName::Trkseg:
      if (current_segment_) segments_.push_back(TrackSegment{std::move(*current_segment_)});
      current_segment_.reset();
      break;
    case GpxName::Metadata:
      in_metadata_ = false;
      break;
    case GpxName::Extensions:
      in_extensions_ = false;
      break;
    case GpxName::Ele:
    case GpxName::Name:
    case GpxName::Type:
    case GpxName::Desc:
    case GpxName::Time:
      field_ = GpxTextField::None;
      break;
    case GpxName::Other:
      if (in_extensions_ && in_trkpt_ && map_extension_element(local) != GpxTextField::None) {
        field_ = GpxTextField::None;
      }
      break;
  }
}

std::optional<AppError> GpxBuilder::text() {
  // Text that feeds nothing is never decoded, so its bytes and entities cannot fail the read.
  if (field_ == GpxTextField::None) return std::nullopt;
  const auto decoded = reader_.decoded_text();
  if (!decoded) return AppError::parse(kUtf8ErrorPrefix + reader_.error_text());
  apply_text(trim_unicode_space(*decoded));
  return std::nullopt;
}

void GpxBuilder::apply_text(std::string_view text) {
  switch (field_) {
    case GpxTextField::None:
      return;
    case GpxTextField::Name:
      metadata_.name = std::string(text);
      return;
    case GpxTextField::Type:
      metadata_.activity_type = std::string(text);
      return;
    case GpxTextField::Desc:
      metadata_.description = std::string(text);
      return;
    case GpxTextField::MetadataTime:
      metadata_.time = read_gpx_time(text);
      return;
    default:
      break;
  }
  if (!current_point_) return;
  TrackPoint& p = *current_point_;
  if (field_ == GpxTextField::PointTime) {
    p.time = read_gpx_time(text);
  } else if (const ChannelSpec* channel = channel_fed_by(field_)) {
    read_channel(p, *channel, text);
  }
}

Result<Track> GpxBuilder::finish() {
  if (!root_seen_) return AppError::parse(kMissingRootMessage);
  if (!root_closed_) return AppError::parse(kUnclosedRootMessage);
  Track track;
  track.metadata = std::move(metadata_);
  track.segments = std::move(segments_);
  return track;
}

}  // namespace

GpxTextField map_extension_element(std::string_view n) { return field_named<Vocabulary::Unnamespaced>(n); }

Result<Track> read_gpx(std::string_view bytes) {
  if (bytes.empty()) return AppError::parse(kEmptyInputMessage);
  XmlPullReader reader(bytes);
  GpxBuilder builder(reader);
  for (;;) {
    std::optional<AppError> failure;
    switch (reader.next()) {
      case XmlEvent::StartElement:
        failure = builder.start_element();
        break;
      case XmlEvent::EmptyElement:
        failure = builder.start_element();
        if (!failure) builder.end_element();
        break;
      case XmlEvent::EndElement:
        builder.end_element();
        break;
      case XmlEvent::Text:
        failure = builder.text();
        break;
      case XmlEvent::EndOfInput:
        return builder.finish();
      case XmlEvent::Error:
        return AppError::parse(kXmlErrorPrefix + reader.error_text());
      case XmlEvent::CData:
      case XmlEvent::Comment:
      case XmlEvent::Declaration:
      case XmlEvent::ProcessingInstruction:
      case XmlEvent::DocType:
        break;
    }
    if (failure) return std::move(*failure);
  }
}

}  // namespace km
