#include "parser/fit_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "parser/fit/fit_wire.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace km {
namespace {

using fit::DecodedField;
using fit::DecodedMessage;

constexpr const char* kEmptyFile = "Empty FIT file";
constexpr const char* kBadHeader = "Invalid FIT header";
constexpr const char* kTruncated = "Truncated FIT file: missing data or checksum";
constexpr const char* kInvalidPrefix = "Invalid FIT file: ";
constexpr const char* kOverrun = "FIT data overruns its declared length";
constexpr const char* kNoPositions =
    "This FIT file has no records with valid GPS coordinates. Kestrimondal requires a GPS activity or course; "
    "indoor and sensor-only FIT files are not supported.";
constexpr const char* kOtherActivity = "Other";
constexpr double kSemicircleToDegreeFactor = 4.656612873077393e-10;  // 2^-31
constexpr double kMaxChannelValue = 65535.0;
// Reserved at once for a segment at most; beyond it the storage grows as points come. Bounds the
// address space a file of exotic encodings can claim without keeping points.
constexpr std::uint64_t kMaxReservedPoints = std::uint64_t{1} << 22;

AppError invalid_file(const fit::FitError& error) { return AppError::parse(kInvalidPrefix + error.text); }

AppError wrong_file_type(std::string_view type) {
  return AppError::parse("FIT " + std::string(type) + " files do not contain a GPS activity or course");
}

const DecodedField* first_field(std::span<const DecodedField> fields, std::string_view name) {
  for (const DecodedField& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const std::string* field_text(std::span<const DecodedField> fields, std::string_view name) {
  const DecodedField* f = first_field(fields, name);
  return f ? std::get_if<std::string>(&f->value) : nullptr;
}

std::optional<std::string> non_empty_text(std::span<const DecodedField> fields, std::string_view name) {
  const std::string* text = field_text(fields, name);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

std::optional<TimeValue> field_time(std::span<const DecodedField> fields, std::string_view name) {
  const DecodedField* f = first_field(fields, name);
  if (!f) return std::nullopt;
  if (const auto* t = std::get_if<TimeValue>(&f->value)) return *t;
  return std::nullopt;
}

std::optional<std::uint16_t> to_channel(std::optional<double> v) {
  if (!v || *v < 0.0 || *v > kMaxChannelValue || std::trunc(*v) != *v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

// The fields of a record message that the walk reads, each the first field of its name, found
// in one pass. Same results as fit_field_f64 by name, without a search per name.
enum RecordChannel : std::size_t {
  kPositionLat,
  kPositionLong,
  kEnhancedAltitude,
  kAltitude,
  kTimestamp,
  kHeartRate,
  kCadence,
  kPower,
  kTemperature,
  kEnhancedSpeed,
  kSpeed,
  kRecordChannelCount
};
constexpr std::string_view kRecordChannelNames[kRecordChannelCount] = {
    "position_lat", "position_long", "enhanced_altitude", "altitude", "timestamp", "heart_rate",
    "cadence",      "power",         "temperature",       "enhanced_speed", "speed"};

// The decoder names a field by its number, with the profile's own text: for such a field the
// number alone tells which channel its name is, and names need comparing only for the others.
struct RecordNameIndex {
  const char* profile_name[256] = {};
  std::uint8_t channel[256] = {};  // kRecordChannelCount when the name is no channel's
  RecordNameIndex() {
    for (unsigned n = 0; n < 256; ++n) {
      channel[n] = kRecordChannelCount;
      const fit::ProfileField* f = fit::find_profile_field(fit::mesg::kRecord, static_cast<std::uint8_t>(n));
      if (!f) continue;
      profile_name[n] = f->name.data();
      for (std::size_t c = 0; c < kRecordChannelCount; ++c) {
        if (f->name == kRecordChannelNames[c]) channel[n] = static_cast<std::uint8_t>(c);
      }
    }
  }
};

class RecordFields {
 public:
  explicit RecordFields(std::span<const DecodedField> fields) {
    static const RecordNameIndex index;
    for (const DecodedField& f : fields) {
      std::size_t c = kRecordChannelCount;
      if (f.name.data() == index.profile_name[f.number]) {
        c = index.channel[f.number];
      } else {
        for (c = 0; c < kRecordChannelCount && f.name != kRecordChannelNames[c]; ++c) {
        }
      }
      if (c < kRecordChannelCount && !field_[c]) field_[c] = &f;
    }
  }

  std::optional<double> f64(RecordChannel c) const {
    if (!field_[c]) return std::nullopt;
    const auto v = fit::fit_value_to_f64(field_[c]->value);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
  }

  std::optional<std::uint16_t> u16(RecordChannel c) const { return to_channel(f64(c)); }

  std::optional<TimeValue> time(RecordChannel c) const {
    if (!field_[c]) return std::nullopt;
    if (const auto* t = std::get_if<TimeValue>(&field_[c]->value)) return *t;
    return std::nullopt;
  }

 private:
  const DecodedField* field_[kRecordChannelCount] = {};
};

// Each whole file of the chain must be present before anything is decoded.
std::optional<AppError> prescan_chain(std::string_view bytes) {
  std::size_t at = 0;
  while (true) {
    const std::string_view rest = bytes.substr(at);
    if (rest.size() < fit::kHeaderSizeNoCrc) return AppError::parse(kBadHeader);
    if (std::memcmp(rest.data() + fit::kHeaderSignatureOffset, fit::kFileSignature, sizeof fit::kFileSignature) != 0) {
      return AppError::parse(kBadHeader);
    }
    const auto header_size = static_cast<std::uint8_t>(rest[0]);
    if (header_size != fit::kHeaderSize && header_size != fit::kHeaderSizeNoCrc) return AppError::parse(kBadHeader);
    std::uint32_t data_size = 0;
    for (int i = 3; i >= 0; --i) {
      data_size = (data_size << 8) | static_cast<std::uint8_t>(rest[fit::kHeaderDataSizeOffset + static_cast<unsigned>(i)]);
    }
    const std::uint64_t length = std::uint64_t{header_size} + data_size + fit::kCrcSize;
    if (rest.size() < length) return AppError::parse(kTruncated);
    if (rest.size() == length) return std::nullopt;
    at += static_cast<std::size_t>(length);
  }
}

// Asks for huge pages over a large, freshly reserved buffer. A million points take ~120 MB, and
// touching them 4 KiB at a time costs one page fault each, which on virtual machines is most of
// the import's time. Only a hint: nothing depends on it being taken.
void advise_huge_pages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (bytes < 8 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Whether a record's stored position may be usable; true whenever the walk could keep it.
bool may_have_position(const fit::RawMessage& raw) {
  const fit::RawField* lat = raw.find(fit::record::kPositionLat);
  const fit::RawField* lon = raw.find(fit::record::kPositionLong);
  if (!lat || !lon || raw.is_invalid(*lat) || raw.is_invalid(*lon)) return false;
  if (lat->base_type != fit::base::kSint32 || lat->bytes.size() != 4) return true;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(lat->bytes[static_cast<std::size_t>(raw.big_endian() ? i : 3 - i)]);
    bits = (bits << 8) | b;
  }
  return std::abs(static_cast<double>(static_cast<std::int32_t>(bits)) * 180.0 * kSemicircleToDegreeFactor) <= 90.0;
}

// How many records of the buffer may become points: an upper bound (for all but exotic
// encodings), so that the points' storage is allocated once. Damage is left to the decoding
// pass, which reports it; counting just stops there.
std::uint64_t count_positioned_records(std::string_view bytes) {
  auto decoder = std::make_unique<fit::FitDecoder>(fit::FitDecoderSettings{.check_crc = false});
  std::uint64_t records = 0;
  while (!bytes.empty()) {
    const auto object = decoder->read_next(bytes);
    if (!object) break;
    if (object.value() == fit::FitObject::kFileCrc) decoder->reset();
    if (object.value() == fit::FitObject::kDataMessage && decoder->raw_message().global_number() == fit::mesg::kRecord &&
        may_have_position(decoder->raw_message())) {
      ++records;
    }
  }
  return records;
}

// What the track is built from, fed one decoded message at a time in buffer order. Only what
// the result needs is kept: the points, and a few texts and times of fixed number.
class TrackWalk {
 public:
  explicit TrackWalk(std::uint64_t records) : records_left_(records) {}

  // Whether messages of that number take part; the others need not be decoded.
  static bool reads(std::uint16_t global_number) {
    switch (global_number) {
      case fit::mesg::kFileId:
      case fit::mesg::kSport:
      case fit::mesg::kSession:
      case fit::mesg::kCourse:
      case fit::mesg::kEvent:
      case fit::mesg::kRecord: return true;
      default: return false;
    }
  }

  void take(const DecodedMessage& message) {
    if (failure_) return;
    const std::span<const DecodedField> fields = message.fields;
    switch (message.global_number) {
      case fit::mesg::kFileId: take_file_id(fields); break;
      case fit::mesg::kSport: take_sport(fields); break;
      case fit::mesg::kSession:
        add_activity_name(fit_activity_name(fields));
        close_segment();
        break;
      case fit::mesg::kCourse:
        metadata_.name = non_empty_text(fields, "name");
        add_activity_name(fit_activity_name(fields));
        break;
      case fit::mesg::kEvent: take_event(fields); break;
      case fit::mesg::kRecord: take_record(fields); break;
      default: break;
    }
  }

  Result<Track> finish() && {
    if (failure_) return std::move(*failure_);
    close_segment();
    if (segments_.empty()) return AppError::parse(kNoPositions);
    if (activity_name_) metadata_.activity_type = std::string(activity_mixed_ ? kOtherActivity : *activity_name_);
    if (const auto t = first_point_time()) metadata_.time = *t;
    if (skipped_ > 0) {
      char digits[24];
      const auto r = std::to_chars(digits, digits + sizeof digits, skipped_);
      metadata_.properties.emplace(kFitSkippedRecordsProperty, std::string(digits, r.ptr));
    }
    Track track;
    track.metadata = std::move(metadata_);
    track.segments = std::move(segments_);
    return track;
  }

 private:
  void take_file_id(std::span<const DecodedField> fields) {
    if (const std::string* type = field_text(fields, "type"); type && !type->empty() && *type != "activity" &&
                                                                  *type != "course") {
      failure_ = wrong_file_type(*type);
      return;
    }
    if (!metadata_.time) metadata_.time = field_time(fields, "time_created");
    metadata_.creator = non_empty_text(fields, "manufacturer");
  }

  void take_sport(std::span<const DecodedField> fields) {
    if (!metadata_.name) metadata_.name = non_empty_text(fields, "name");
    add_activity_name(fit_activity_name(fields));
  }

  void take_event(std::span<const DecodedField> fields) {
    const std::string* event = field_text(fields, "event");
    if (!event || *event != "timer") return;
    const std::string* type = field_text(fields, "event_type");
    if (type && (*type == "stop" || *type == "stop_all" || *type == "stop_disable" || *type == "stop_disable_all")) {
      close_segment();
    }
  }

  void take_record(std::span<const DecodedField> fields) {
    const RecordFields r(fields);
    const auto lat_raw = r.f64(kPositionLat);
    const auto lon_raw = r.f64(kPositionLong);
    std::optional<double> lat, lon;
    if (lat_raw && lon_raw) {
      lat = *lat_raw * 180.0 * kSemicircleToDegreeFactor;
      lon = *lon_raw * 180.0 * kSemicircleToDegreeFactor;
    }
    if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) {
      ++skipped_;
      close_segment();
      return;
    }
    // A segment can hold at most the points still to come. Reserved but unused capacity is
    // never touched; close_segment gives back what is large enough to matter.
    const std::uint64_t records_left = std::max<std::uint64_t>(records_left_, 1);
    records_left_ = records_left - 1;
    if (current_.points.empty()) {
      current_.points.reserve(static_cast<std::size_t>(std::min(records_left, kMaxReservedPoints)));
      advise_huge_pages(current_.points.data(), current_.points.capacity() * sizeof(TrackPoint));
    }
    TrackPoint& p = current_.points.emplace_back();
    p.lat = *lat;
    p.lon = *lon;
    p.elevation = r.f64(kEnhancedAltitude);
    if (!p.elevation) p.elevation = r.f64(kAltitude);
    p.time = r.time(kTimestamp);
    p.heart_rate = r.u16(kHeartRate);
    p.cadence = r.u16(kCadence);
    p.power = r.u16(kPower);
    p.temperature = r.f64(kTemperature);
    p.speed = r.f64(kEnhancedSpeed);
    if (!p.speed) p.speed = r.f64(kSpeed);
  }

  void add_activity_name(std::optional<std::string_view> name) {
    if (!name) return;
    if (!activity_name_) {
      activity_name_ = name;
    } else if (*activity_name_ != *name) {
      activity_mixed_ = true;
    }
  }

  void close_segment() {
    if (current_.points.empty()) return;
    if (current_.points.capacity() - current_.points.size() > current_.points.size() / 8) current_.points.shrink_to_fit();
    segments_.push_back(std::move(current_));
    current_ = TrackSegment{};
  }

  std::optional<TimeValue> first_point_time() const {
    for (const TrackSegment& s : segments_) {
      for (const TrackPoint& p : s.points) {
        if (p.time) return p.time;
      }
    }
    return std::nullopt;
  }

  TrackMetadata metadata_;
  std::vector<TrackSegment> segments_;
  TrackSegment current_;
  std::optional<std::string_view> activity_name_;  // the first; names are static texts
  bool activity_mixed_ = false;
  std::uint64_t skipped_ = 0;
  std::uint64_t records_left_;  // records that may still become points
  std::optional<AppError> failure_;  // the first content error; decoding goes on to find its errors
};

}  // namespace

std::optional<double> fit_field_f64(std::span<const DecodedField> fields, std::string_view name) {
  const DecodedField* f = first_field(fields, name);
  if (!f) return std::nullopt;
  const auto v = fit::fit_value_to_f64(f->value);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string_view> fit_activity_name(std::span<const DecodedField> fields) {
  const std::string* sport = field_text(fields, "sport");
  if (!sport || sport->empty()) return std::nullopt;
  if (*sport == "running") return "Run";
  if (*sport == "cycling") {
    const std::string* sub = field_text(fields, "sub_sport");
    if (sub && (*sub == "indoor_cycling" || *sub == "virtual_activity")) return "Virtual Ride";
    if (sub && (*sub == "e_bike_fitness" || *sub == "e_bike_mountain")) return "E-Bike Ride";
    return "Ride";
  }
  if (*sport == "walking") return "Walk";
  if (*sport == "hiking") return "Hike";
  if (*sport == "swimming") return "Swim";
  if (*sport == "alpine_skiing" || *sport == "cross_country_skiing") return "Ski";
  return "Other";
}

Result<Track> read_fit(std::string_view bytes) {
  if (bytes.empty()) return AppError::parse(kEmptyFile);
  if (auto error = prescan_chain(bytes)) return std::move(*error);

  // The decoder's state is large and fixed; keep it off the caller's stack.
  auto decoder = std::make_unique<fit::FitDecoder>();
  TrackWalk walk(count_positioned_records(bytes));
  DecodedMessage message;
  std::string_view rest = bytes;
  bool last_was_crc = false;
  while (!rest.empty()) {
    const auto object = decoder->read_next(rest);
    if (!object) return invalid_file(object.error());
    last_was_crc = object.value() == fit::FitObject::kFileCrc;
    if (last_was_crc) {
      decoder->reset();
      continue;
    }
    if (object.value() != fit::FitObject::kDataMessage) continue;
    fit::RawMessage& raw = decoder->raw_message();
    if (!TrackWalk::reads(raw.global_number())) continue;
    if (raw.global_number() == fit::mesg::kRecord) {
      // A valid enhanced field supersedes its legacy field, which would otherwise be decoded too.
      if (raw.find(fit::record::kAltitude)) {
        if (const auto* f = raw.find(fit::record::kEnhancedAltitude); f && !raw.is_invalid(*f)) {
          raw.remove(fit::record::kAltitude);
        }
      }
      if (raw.find(fit::record::kSpeed) || raw.find(fit::record::kCompressedSpeedDistance)) {
        if (const auto* f = raw.find(fit::record::kEnhancedSpeed); f && !raw.is_invalid(*f)) {
          raw.remove(fit::record::kSpeed);
          raw.remove(fit::record::kCompressedSpeedDistance);
        }
      }
    }
    if (const auto decoded = decoder->decode(raw, message); !decoded) return invalid_file(decoded.error());
    walk.take(message);
  }
  if (!last_was_crc) return invalid_file(fit::FitError::value_error(kOverrun));
  return std::move(walk).finish();
}

}  // namespace km
