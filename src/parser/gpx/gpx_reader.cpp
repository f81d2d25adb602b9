#include "parser/gpx/gpx_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/channel.h"
#include "model/utf8.h"
#include "parser/gpx/gpx_values.h"
#include "parser/xml/xml_pull_reader.h"
#include "prefault/helper_threads.h"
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

// The working state of one read_gpx call, or of one stretch of its points read on the side.
class GpxBuilder {
 public:
  explicit GpxBuilder(XmlPullReader& reader) : reader_(&reader) {}
  // Goes on reading with `reader` where `at` stood, with no points, segments or metadata yet.
  GpxBuilder(const GpxBuilder& at, XmlPullReader& reader);
  GpxBuilder(const GpxBuilder&) = delete;
  GpxBuilder& operator=(const GpxBuilder&) = delete;

  std::optional<AppError> start_element();
  void end_element();
  std::optional<AppError> text();
  Result<Track> finish();

  // Goes on reading with `reader`, which stands where the one before it did.
  void read_with(XmlPullReader& reader) { reader_ = &reader; }
  // Just past a point's end tag, inside a segment: where the points after it may be read apart.
  bool between_points() const { return !in_trkpt_ && !current_point_ && current_segment_.has_value(); }
  bool in_point() const { return in_trkpt_; }
  // Room in the current segment for `count` points in all, where there is memory for it: the
  // points then go in without the copies, and the fresh memory, of growing.
  void reserve_points(std::size_t count) noexcept;
  // Whether both stand at the same place of the document, reading alike what follows.
  bool same_place(const GpxBuilder& other) const;
  // How often the reading changed something other than the points of the current segment.
  std::size_t outside_changes() const { return outside_changes_; }
  std::vector<TrackPoint> take_points() { return std::move(*current_segment_); }
  // The points read apart that follow those of the current segment.
  void append_points(std::vector<TrackPoint>&& points);

 private:
  ElementClass classify(const XmlNamespace& ns);
  void start_gpx_element(std::string_view local);
  void end_gpx_element(std::string_view local);
  void apply_text(std::string_view text);

  XmlPullReader* reader_;
  std::size_t outside_changes_ = 0;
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

GpxBuilder::GpxBuilder(const GpxBuilder& at, XmlPullReader& reader)
    : reader_(&reader),
      field_(at.field_),
      in_trk_(at.in_trk_),
      in_metadata_(at.in_metadata_),
      in_extensions_(at.in_extensions_),
      in_trkpt_(at.in_trkpt_),
      depth_(at.depth_),
      root_seen_(at.root_seen_),
      root_has_namespace_(at.root_has_namespace_),
      root_namespace_(at.root_namespace_),
      root_closed_(at.root_closed_),
      classified_uri_(at.classified_uri_),
      classified_size_(at.classified_size_),
      classified_(at.classified_) {
  if (at.current_segment_) current_segment_.emplace();
}

bool GpxBuilder::same_place(const GpxBuilder& other) const {
  return field_ == other.field_ && in_trk_ == other.in_trk_ && in_metadata_ == other.in_metadata_ &&
         in_extensions_ == other.in_extensions_ && in_trkpt_ == other.in_trkpt_ && depth_ == other.depth_ &&
         root_seen_ == other.root_seen_ && root_has_namespace_ == other.root_has_namespace_ &&
         root_namespace_.data() == other.root_namespace_.data() &&
         root_namespace_.size() == other.root_namespace_.size() && root_closed_ == other.root_closed_ &&
         current_point_.has_value() == other.current_point_.has_value() &&
         current_segment_.has_value() == other.current_segment_.has_value();
}

void GpxBuilder::reserve_points(std::size_t count) noexcept {
  if (!current_segment_ || current_segment_->capacity() >= count) return;
  try {
    std::vector<TrackPoint> room;
    room.reserve(count);
    advise_huge_pages(room.data(), room.capacity() * sizeof(TrackPoint));
    room.insert(room.end(), std::make_move_iterator(current_segment_->begin()),
                std::make_move_iterator(current_segment_->end()));
    current_segment_->swap(room);
  } catch (...) {
    // without the room the points still go in, as they come
  }
}

void GpxBuilder::append_points(std::vector<TrackPoint>&& points) {
  std::vector<TrackPoint>& into = *current_segment_;
  if (into.capacity() - into.size() < points.size()) {
    std::vector<TrackPoint> bigger;
    bigger.reserve(std::max(into.size() + points.size(), into.capacity() * 2));
    advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(TrackPoint));
    bigger.insert(bigger.end(), std::make_move_iterator(into.begin()), std::make_move_iterator(into.end()));
    into.swap(bigger);
  }
  into.insert(into.end(), std::make_move_iterator(points.begin()), std::make_move_iterator(points.end()));
}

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
  const std::string_view local = reader_->local_name();
  const XmlNamespace& ns = reader_->element_namespace();
  if (depth_ == 0) {
    if (local != kRootElement) return wrong_root(local);
    root_seen_ = true;
    root_has_namespace_ = ns.kind == XmlNamespaceKind::Uri;
    root_namespace_ = root_has_namespace_ ? ns.uri : std::string_view();
    classified_uri_ = nullptr;
    if (const auto creator = reader_->attribute(kCreatorAttribute)) metadata_.creator = to_valid_utf8(*creator);
    depth_ = 1;
    ++outside_changes_;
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
      if (const auto lat = reader_->attribute(kLatAttribute)) p.lat = read_gpx_number(*lat).value_or(0.0);
      if (const auto lon = reader_->attribute(kLonAttribute)) p.lon = read_gpx_number(*lon).value_or(0.0);
      in_trkpt_ = true;
      return;
    }
    case GpxName::Trkseg:
      current_segment_.emplace();
      ++outside_changes_;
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
  if (depth_ == 0) {
    root_closed_ = true;
    ++outside_changes_;
  }
  const std::string_view local = reader_->local_name();
  switch (classify(reader_->element_namespace())) {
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
      ++outside_changes_;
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
  const auto decoded = reader_->decoded_text();
  if (!decoded) return AppError::parse(kUtf8ErrorPrefix + reader_->error_text());
  apply_text(trim_unicode_space(*decoded));
  return std::nullopt;
}

void GpxBuilder::apply_text(std::string_view text) {
  switch (field_) {
    case GpxTextField::None:
      return;
    case GpxTextField::Name:
    case GpxTextField::Type:
    case GpxTextField::Desc:
    case GpxTextField::MetadataTime:
      ++outside_changes_;
      break;
    default:
      break;
  }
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

namespace {

// Where the reading of one event leaves it: going on, or at its end with the outcome.
using Step = std::optional<Result<Track>>;

Step read_event(XmlPullReader& reader, GpxBuilder& builder) {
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
      return Result<Track>(AppError::parse(kXmlErrorPrefix + reader.error_text()));
    case XmlEvent::CData:
    case XmlEvent::Comment:
    case XmlEvent::Declaration:
    case XmlEvent::ProcessingInstruction:
    case XmlEvent::DocType:
      break;
  }
  if (failure) return Result<Track>(std::move(*failure));
  return std::nullopt;
}

// The least input worth a stretch of points of its own in read_gpx: below it a thread costs
// more than it saves.
constexpr std::size_t kStretchBytes = std::size_t{4} << 20;

// A stretch of the document read on the side: its points, and whether it read as nothing but
// whole points that leave the document as they found it (otherwise they are read again in turn).
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t expected = 0;  // points, going by the size of the first
  std::vector<TrackPoint> points;
  bool whole = false;
};

// Reads `stretch` as `scope` and `at` would go on at its start; gives up when asked to stop.
void read_stretch(std::stop_token stop, const XmlPullReader& scope, const GpxBuilder& at, Stretch& stretch) noexcept {
  try {
    XmlPullReader reader(scope, stretch.begin);
    GpxBuilder builder(at, reader);
    builder.reserve_points(stretch.expected);
    for (std::size_t events = 1; reader.offset() < stretch.end; ++events) {
      if (read_event(reader, builder)) return;  // an end, or a failure, is the turn's to find
      if (events % 4096 == 0 && stop.stop_requested()) return;
    }
    if (reader.offset() != stretch.end || !reader.same_scope(scope) || !builder.same_place(at) ||
        builder.outside_changes() != 0) {
      return;
    }
    stretch.points = builder.take_points();
    stretch.whole = true;
  } catch (...) {
    // Out of memory: the stretch is read again in turn, which meets the shortage itself.
    stretch.points = {};
    stretch.whole = false;
  }
}

// Where the stretches after `from` begin, each just past an `end_tag` (a point's end tag), and
// last where the last stretch ends, at the document's last `end_tag`: at most `count` stretches
// of `least` bytes or more; fewer than two boundaries when none is worth it.
std::vector<std::size_t> stretch_bounds(std::string_view bytes, std::size_t from, std::string_view end_tag,
                                        std::size_t count, std::size_t least) {
  std::vector<std::size_t> bounds{from};
  const std::size_t last = bytes.rfind(end_tag);
  if (last == std::string_view::npos || last < from) return bounds;
  const std::size_t stop = last + end_tag.size();
  const std::size_t span = stop - from;
  count = std::min(count, span / std::max<std::size_t>(least, 1));
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t found = bytes.find(end_tag, from + span / count * k);
    if (found == std::string_view::npos || found + end_tag.size() >= stop) break;
    if (found + end_tag.size() > bounds.back()) bounds.push_back(found + end_tag.size());
  }
  if (stop > bounds.back()) bounds.push_back(stop);
  return bounds;
}

// read_gpx: in turn up to the first point's end, then the points up to the last point's end in
// `count` stretches side by side, each begun where a point's end tag stands. A stretch read
// apart counts only where the one before it ended just at its start, in the same place of the
// document; past the first that does not, the rest is read in turn. So the outcome is the one of
// reading the whole document in turn.
Result<Track> read_in_stretches(std::string_view bytes, std::size_t count, std::size_t least) {
  if (bytes.empty()) return AppError::parse(kEmptyInputMessage);
  XmlPullReader reader(bytes);
  GpxBuilder builder(reader);
  std::optional<XmlPullReader> resumed;  // where the reading goes on after the stretches
  bool split = count < 2;
  std::optional<std::size_t> first_point;  // where the event that began the first point began
  for (;;) {
    const std::size_t before = reader.offset();
    if (Step step = read_event(reader, builder)) return std::move(*step);
    if (!first_point && builder.in_point()) first_point = before;
    // Past a point's end tag (no other element of that name leaves the builder between points).
    if (split || reader.local_name() != "trkpt" || !builder.between_points()) continue;
    split = true;
    const std::string end_tag = "</" + std::string(reader.name()) + ">";
    const auto bounds = stretch_bounds(bytes, reader.offset(), end_tag, count, least);
    if (bounds.size() < 3) continue;
    const XmlPullReader scope(reader, reader.offset());
    const GpxBuilder at(builder, reader);  // compared with, never read with
    // A guess a quarter over, so that stretches of points like the first need not grow; a first
    // point shorter than any real one is not taken for the size of the rest.
    const std::size_t point_bytes = std::max<std::size_t>(reader.offset() - first_point.value_or(0), 64);
    const auto expect = [&](std::size_t span) { return span / point_bytes / 4 * 5 + 16; };
    std::vector<Stretch> stretches(bounds.size() - 1);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      stretches[i].begin = bounds[i];
      stretches[i].end = bounds[i + 1];
      stretches[i].expected = expect(bounds[i + 1] - bounds[i]);
    }
    std::vector<std::jthread> threads;
    threads.reserve(stretches.size() - 1);
    for (std::size_t i = 1; i < stretches.size(); ++i) {
      try {
        threads.emplace_back(read_stretch, std::cref(scope), std::cref(at), std::ref(stretches[i]));
      } catch (...) {
        break;  // no thread, or no memory for one: the stretches without one are read in turn
      }
    }
    // The first stretch is this reader's own, and its segment takes the points of the others.
    builder.reserve_points(expect(bounds.back() - bounds[0]) + 1);
    const std::size_t changes = builder.outside_changes();
    while (reader.offset() < bounds[1]) {
      if (Step step = read_event(reader, builder)) return std::move(*step);
    }
    if (reader.offset() != bounds[1] || !reader.same_scope(scope) || !builder.same_place(at) ||
        builder.outside_changes() != changes) {
      continue;  // the threads are stopped and joined on the way out
    }
    for (auto& t : threads) t.join();
    std::size_t next = 1;
    while (next < stretches.size() && stretches[next].whole) {
      builder.append_points(std::move(stretches[next].points));
      std::vector<TrackPoint>().swap(stretches[next].points);
      ++next;
    }
    resumed.emplace(scope, stretches[next - 1].end);
    builder.read_with(*resumed);
    break;
  }
  for (;;) {
    if (Step step = read_event(*resumed, builder)) return std::move(*step);
  }
}

}  // namespace

Result<Track> read_gpx(std::string_view bytes) { return read_in_stretches(bytes, helper_threads(7) + 1, kStretchBytes); }

Result<Track> read_gpx_in_stretches(std::string_view bytes, std::size_t stretches, std::size_t least_bytes) {
  return read_in_stretches(bytes, stretches, least_bytes);
}

}  // namespace km
