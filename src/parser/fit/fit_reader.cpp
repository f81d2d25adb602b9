#include "parser/fit/fit_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "model/channel.h"
#include "parser/fit/fit_channels.h"
#include "parser/fit/fit_frame.h"
#include "parser/fit/fit_sport.h"
#include "parser/fit/fit_wire.h"
#include "prefault/background_prefault.h"
#include "prefault/memory_advice.h"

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

AppError invalid_file(const AppError& decoder_error) { return AppError::parse(kInvalidPrefix + decoder_error.message()); }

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

// A whole number from 0 to 65535 is kept; anything else, NaN included, leaves `out` empty.
void set_channel(std::optional<std::uint16_t>& out, double v) {
  if (!(v >= 0.0 && v <= kMaxChannelValue)) return;
  const auto whole = static_cast<std::uint16_t>(v);
  if (whole == v) out = whole;
}

// What the walk takes of a record message: the value of each field it reads, as fit_field_f64
// (or, for the time, the date-time) of the decoded message gives it; NaN for an empty number, and
// `time` only where `has_time` is set. `channel` holds each channel's record field, `legacy` the
// legacy field of a channel that has one (NaN where a valid enhanced field supersedes it).
struct RecordValues {
  double lat_raw, lon_raw;
  std::array<double, kChannelCount> channel, legacy;
  TimeValue time;
  bool has_time;
};

constexpr std::size_t kElevation = static_cast<std::size_t>(Channel::Elevation);
constexpr std::size_t kSpeed = static_cast<std::size_t>(Channel::Speed);

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// A number is kept; NaN, an empty field, leaves `out` empty.
void set_present(OptionalReal& out, double v) {
  if (!std::isnan(v)) out = v;
}

// The record messages of one definition, read field by field from their bytes: the same values
// as removing the legacy fields, decoding, and looking the channels up by name, with the lookups
// and the profile settled once per definition. The profile names each channel by one number.
class RecordPlan {
 public:
  std::uint64_t definition_id() const { return definition_id_; }

  void build(const fit::FitDecoder& decoder) {
    definition_id_ = decoder.data_definition_id();
    lat_ = decoder.data_field(fit::record::kPositionLat);
    lon_ = decoder.data_field(fit::record::kPositionLong);
    altitude_ = decoder.data_field(*fit::record_channel_field(Channel::Elevation).legacy);
    timestamp_ = decoder.data_field(fit::record::kTimestamp);
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      channel_[c] = decoder.data_field(fit::kRecordChannelFields[c].number);
    }
    speed_ = decoder.data_field(*fit::record_channel_field(Channel::Speed).legacy);
    compressed_ = decoder.data_field(fit::record::kCompressedSpeedDistance);
    if (compressed_ && compressed_->size != kCompressedSpeedDistanceSize) compressed_.reset();
    altitude_by_number_ = invalid_exactly_when_no_number(channel_[kElevation]);
    speed_by_number_ = invalid_exactly_when_no_number(channel_[kSpeed]);
  }

  // Fills every member of `out` that take_record reads.
  void read(std::string_view record, std::optional<std::uint32_t> header_timestamp, RecordValues& out) const {
    [&]<std::size_t... C>(std::index_sequence<C...>) {
      ((out.channel[C] = number(channel_[C], record)), ...);
    }(std::make_index_sequence<kChannelCount>{});
    const std::optional<fit::FieldAccess>& enhanced_altitude = channel_[kElevation];
    const std::optional<fit::FieldAccess>& enhanced_speed = channel_[kSpeed];
    // A valid enhanced field supersedes its legacy fields.
    const bool altitude_superseded =
        altitude_by_number_ ? !std::isnan(out.channel[kElevation])
                            : enhanced_altitude && !fit::fit_field_invalid(*enhanced_altitude, record);
    const bool speed_superseded = speed_by_number_ ? !std::isnan(out.channel[kSpeed])
                                                   : enhanced_speed && !fit::fit_field_invalid(*enhanced_speed, record);
    double speed = kNoNumber;
    if (speed_) {
      if (!speed_superseded) speed = number(speed_, record);
    } else if (compressed_ && !speed_superseded && !fit::fit_field_invalid(*compressed_, record)) {
      // Older devices pack speed and distance into three bytes, least significant first.
      std::uint32_t bits = 0;
      for (std::uint32_t i = kCompressedSpeedDistanceSize; i-- > 0;) {
        bits = (bits << 8) | static_cast<std::uint8_t>(record[compressed_->offset + i]);
      }
      const std::uint32_t packed_speed = bits & ((std::uint32_t{1} << fit::kCompressedSpeedDistance.speed_bits) - 1);
      speed = static_cast<double>(packed_speed) / fit::kCompressedSpeedDistance.speed_scale;
    }
    if (timestamp_) {
      out.has_time = fit::fit_field_time_into(*timestamp_, record, out.time);
    } else {
      out.has_time = header_timestamp.has_value();
      if (header_timestamp) {
        out.time = TimeValue::from_unix_in_range(static_cast<std::uint64_t>(fit::kEpochUnixSeconds) + *header_timestamp);
      }
    }
    out.lat_raw = number(lat_, record);
    out.lon_raw = number(lon_, record);
    out.legacy[kElevation] = altitude_superseded ? kNoNumber : number(altitude_, record);
    out.legacy[kSpeed] = speed;
  }

  // NaN fails both tests.
  static bool position_usable(double lat_raw, double lon_raw) {
    return std::abs(lat_raw * 180.0 * kSemicircleToDegreeFactor) <= 90.0 &&
           std::abs(lon_raw * 180.0 * kSemicircleToDegreeFactor) <= 180.0;
  }

 private:
  static constexpr std::uint32_t kCompressedSpeedDistanceSize = 3;

  // Whether the field's number alone tells whether it is valid: for one integer read in one step,
  // the invalid value is the only one without a number, and every other gives a finite number.
  static bool invalid_exactly_when_no_number(const std::optional<fit::FieldAccess>& field) {
    if (!field || field->shape != fit::FieldAccess::Shape::kScalar) return false;
    constexpr double kSmallestSafeScale = 1e-200;  // any 64-bit integer divided by it stays finite
    if (field->scaled && !(std::abs(field->scale) >= kSmallestSafeScale && std::isfinite(field->scale) &&
                           std::isfinite(field->value_offset))) {
      return false;
    }
    using L = fit::FieldAccess::Load;
    switch (field->load) {
      case L::kU8:
      case L::kS8:
      case L::kU16:
      case L::kS16:
      case L::kU32:
      case L::kS32:
      case L::kU64:
      case L::kS64: return true;
      default: return false;
    }
  }

  [[gnu::always_inline]] static double number(const std::optional<fit::FieldAccess>& field, std::string_view record) {
    if (!field) return kNoNumber;
    return fit::fit_field_finite_or_nan(*field, record);
  }

  std::uint64_t definition_id_ = 0;
  std::optional<fit::FieldAccess> lat_, lon_, timestamp_, compressed_;
  // Each channel's record field, and the legacy fields of elevation and speed.
  std::array<std::optional<fit::FieldAccess>, kChannelCount> channel_;
  std::optional<fit::FieldAccess> altitude_, speed_;
  // Whether each enhanced field's validity is read off its number rather than its bytes.
  bool altitude_by_number_ = false;
  bool speed_by_number_ = false;
};

// A plan per local message type, rebuilt when its definition changes.
class RecordPlans {
 public:
  const RecordPlan& current(const fit::FitDecoder& decoder) {
    RecordPlan& plan = plans_[decoder.data_local_type() & fit::kRecordHeaderLocalTypeMask];
    if (plan.definition_id() != decoder.data_definition_id()) plan.build(decoder);
    return plan;
  }

 private:
  std::array<RecordPlan, 16> plans_{};
};

// Each whole file of the chain must be present before anything is decoded.
std::optional<AppError> prescan_chain(std::string_view bytes) {
  while (true) {
    const fit::FileFrame file = fit::frame_file(bytes);
    if (file.status == fit::FileFrame::Status::kTruncated) return AppError::parse(kTruncated);
    if (file.status != fit::FileFrame::Status::kFramed) return AppError::parse(kBadHeader);
    if (bytes.size() == file.size()) return std::nullopt;
    bytes.remove_prefix(static_cast<std::size_t>(file.size()));
  }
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

  // Every message it reads but records, which come through take_record.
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

  template <std::size_t C>
  [[gnu::always_inline]] static void take_channel(TrackPoint& p, const RecordValues& r) {
    constexpr const ChannelSpec& spec = kChannels[C];
    double v = r.channel[C];
    if constexpr (fit::kRecordChannelFields[C].legacy.has_value()) {
      if (std::isnan(v)) v = r.legacy[C];
    }
    if constexpr (spec.real != nullptr) set_present(p.*spec.real, v);
    else set_channel(p.*spec.whole, v);
  }

  void take_record(const RecordValues& r) {
    if (failure_) return;
    // A segment can hold at most the records still to come. Of the reserved capacity, no more is
    // touched than the points kept and two stretches mapped in ahead; close_segment keeps the
    // storage for the next segment unless the segment filled most of it.
    const std::uint64_t records_left = std::max<std::uint64_t>(records_left_, 1);
    records_left_ = records_left - 1;
    if (!RecordPlan::position_usable(r.lat_raw, r.lon_raw)) {
      ++skipped_;
      close_segment();
      return;
    }
    std::vector<TrackPoint>& points = current_.points;
    if (points.capacity() == 0) {
      points.reserve(static_cast<std::size_t>(std::min(records_left, kMaxReservedPoints)));
      advise_huge_pages(points.data(), points.capacity() * sizeof(TrackPoint));
    }
    // A segment that outgrows its storage (more records than counted, or the most reserved)
    // moves it: the mapping in of the old storage ends first.
    if (points.size() == points.capacity()) ahead_.settle();
    ahead_.pass(reinterpret_cast<char*>(points.data()), points.size() * sizeof(TrackPoint),
                points.capacity() * sizeof(TrackPoint));
    // Filled in place: a point built aside and then moved in is read back in pieces that do not
    // match how it was stored, which stalls on every point.
    TrackPoint& p = points.emplace_back();
    p.lat = r.lat_raw * 180.0 * kSemicircleToDegreeFactor;
    p.lon = r.lon_raw * 180.0 * kSemicircleToDegreeFactor;
    if (r.has_time) p.time = r.time;
    // Unrolled when compiling, so that each channel is stored straight into its member.
    [&]<std::size_t... C>(std::index_sequence<C...>) {
      (take_channel<C>(p, r), ...);
    }(std::make_index_sequence<kChannelCount>{});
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

  void add_activity_name(std::optional<std::string_view> name) {
    if (!name) return;
    if (!activity_name_) {
      activity_name_ = name;
    } else if (*activity_name_ != *name) {
      activity_mixed_ = true;
    }
  }

  // A segment that leaves much of the storage unused gets storage of its own size, its points
  // moved there, and the storage, already mapped in, waits cleared for the next segment: a file
  // whose usable and unusable records alternate then costs one reservation, not one per segment
  // of the size of the rest of the file, and the copying stays proportional to the points.
  void close_segment() {
    std::vector<TrackPoint>& points = current_.points;
    if (points.empty()) return;
    if (points.capacity() - points.size() <= points.size() / 8) {
      segments_.push_back(std::move(current_));
      current_ = TrackSegment{};
      return;
    }
    TrackSegment& closed = segments_.emplace_back();
    closed.points.reserve(points.size());
    std::move(points.begin(), points.end(), std::back_inserter(closed.points));
    points.clear();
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
  std::uint64_t records_left_;  // record messages still to come, each of which may become a point
  FillAhead ahead_;  // the current segment's storage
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
  if (!sport) return std::nullopt;
  const std::string* sub_sport = field_text(fields, "sub_sport");
  return fit_activity_for(*sport, sub_sport ? std::string_view(*sub_sport) : std::string_view());
}

Result<Track> read_fit(std::string_view bytes) {
  if (bytes.empty()) return AppError::parse(kEmptyFile);
  if (auto error = prescan_chain(bytes)) return std::move(*error);

  // The decoder's state is large and fixed; keep it off the caller's stack.
  auto decoder = std::make_unique<fit::FitDecoder>();
  // Counting the records by their framing alone, so that the points' storage is allocated once,
  // costs a small share of decoding them; damage is left to the decoding, which reports it.
  TrackWalk walk(fit::count_data_messages(bytes, fit::mesg::kRecord));
  auto plans = std::make_unique<RecordPlans>();
  DecodedMessage message;
  RecordValues values{};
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
    const std::uint16_t global_number = decoder->data_global_number();
    if (!TrackWalk::reads(global_number)) continue;
    if (global_number == fit::mesg::kRecord) {
      plans->current(*decoder).read(decoder->data_record(), decoder->data_header_timestamp(), values);
      walk.take_record(values);
      continue;
    }
    fit::RawMessage& raw = decoder->raw_message();
    if (const auto decoded = decoder->decode(raw, message); !decoded) return invalid_file(decoded.error());
    walk.take(message);
  }
  if (!last_was_crc) return invalid_file(fit::value_error(kOverrun));
  return std::move(walk).finish();
}

}  // namespace km
