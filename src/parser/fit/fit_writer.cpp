#include "parser/fit/fit_writer.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "model/channel.h"
#include "parser/fit/fit_byte_order.h"
#include "parser/fit/fit_channels.h"
#include "parser/fit/fit_distance.h"
#include "parser/fit/fit_encoder.h"
#include "parser/fit/fit_export_checks.h"
#include "parser/fit/fit_round.h"
#include "parser/fit/fit_sport.h"
#include "parser/fit/fit_wire.h"

namespace km {

namespace {

constexpr const char* kProductName = "Kestrimondal";
constexpr const char* kPowerOutOfRange = "Power is outside the FIT range";
constexpr const char* kTemperatureOutOfRange = "Temperature is outside the FIT range";

// How a field's value is checked and encoded; the rule's checks and messages are the writer's
// contract with the user, so they live here beside the layouts.
enum class Rule : std::uint8_t {
  kPlain,        // an integer the writer knows to fit the base type
  kByteRange,    // uint8 of 0..254
  kScaled,       // uint32 of round((value + offset) × scale)
  kPower,        // uint16 without the invalid 65535
  kTemperature,  // sint8 of the rounded value, -128..126
  kText,         // string of at most 254 bytes and its terminating 0
};

struct FieldLayout {
  FitFieldDef def;  // for a text, size 0: the text's byte length + 1
  Rule rule = Rule::kPlain;
  double scale = 1.0;
  double offset = 0.0;
  std::string_view name = {};
};

struct FieldValue {
  enum class Kind : std::uint8_t { kAbsent, kWhole, kReal, kText };
  Kind kind = Kind::kAbsent;
  std::int64_t whole = 0;
  double real = 0.0;
  std::string_view text = {};

  static FieldValue of(std::int64_t v) { return {Kind::kWhole, v, 0.0, {}}; }
  static FieldValue of_real(double v) { return {Kind::kReal, 0, v, {}}; }
  static FieldValue of_text(std::string_view v) { return {Kind::kText, 0, 0.0, v}; }
};

using fit::base::kEnum;
using fit::base::kSint32;
using fit::base::kSint8;
using fit::base::kString;
using fit::base::kUint16;
using fit::base::kUint32;
using fit::base::kUint8;

// ---- Message layouts: field order is definition order and data order --------------------------

constexpr FieldLayout kFileIdLayout[] = {
    {{fit::file_id::kType, 1, kEnum}},
    {{fit::file_id::kManufacturer, 2, kUint16}},
    {{fit::file_id::kProduct, 2, kUint16}},
    {{fit::file_id::kTimeCreated, 4, kUint32}},
};

constexpr FieldLayout kDeviceInfoLayout[] = {
    {{fit::device_info::kTimestamp, 4, kUint32}},
    {{fit::device_info::kDeviceIndex, 1, kUint8}},
    {{fit::device_info::kManufacturer, 2, kUint16}},
    {{fit::device_info::kProduct, 2, kUint16}},
    {{fit::device_info::kProductName, 0, kString}, Rule::kText},
};

constexpr FieldLayout kSportLayout[] = {
    {{fit::sport::kSport, 1, kEnum}},
    {{fit::sport::kSubSport, 1, kEnum}},
    {{fit::sport::kName, 0, kString}, Rule::kText},
};

constexpr FieldLayout kEventLayout[] = {
    {{fit::event::kTimestamp, 4, kUint32}},
    {{fit::event::kEvent, 1, kEnum}},
    {{fit::event::kEventType, 1, kEnum}},
};

constexpr FieldLayout kRecordLayout[] = {
    {{fit::record::kTimestamp, 4, kUint32}},
    {{fit::record::kPositionLat, 4, kSint32}},
    {{fit::record::kPositionLong, 4, kSint32}},
    {{fit::record::kDistance, 4, kUint32}, Rule::kScaled, 100.0, 0.0, "distance"},
    {{fit::record::kEnhancedAltitude, 4, kUint32}, Rule::kScaled, 5.0, 500.0, "elevation"},
    {{fit::record::kEnhancedSpeed, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "speed"},
    {{fit::record::kHeartRate, 1, kUint8}, Rule::kByteRange, 1.0, 0.0, "heart rate"},
    {{fit::record::kCadence, 1, kUint8}, Rule::kByteRange, 1.0, 0.0, "cadence"},
    {{fit::record::kPower, 2, kUint16}, Rule::kPower},
    {{fit::record::kTemperature, 1, kSint8}, Rule::kTemperature},
};
enum RecordSlot { kRecTime, kRecLat, kRecLon, kRecDistance, kRecElevation, kRecSpeed, kRecHeartRate, kRecCadence,
                  kRecPower, kRecTemperature, kRecordSlots };
static_assert(std::size(kRecordLayout) == kRecordSlots);

// The channel of each slot from kRecElevation on, in layout order: every channel is written, each
// into its record field.
constexpr RecordSlot kRecFirstChannel = kRecElevation;
constexpr std::array<Channel, kRecordSlots - kRecFirstChannel> kSlotChannels = {
    Channel::Elevation, Channel::Speed, Channel::HeartRate, Channel::Cadence, Channel::Power, Channel::Temperature,
};
static_assert(kSlotChannels.size() == kChannelCount);
constexpr bool slots_carry_their_channels() {
  for (std::size_t i = 0; i < kSlotChannels.size(); ++i) {
    const std::uint8_t number = kRecordLayout[kRecFirstChannel + i].def.number;
    if (number != fit::record_channel_field(kSlotChannels[i]).number) return false;
  }
  return true;
}
static_assert(slots_carry_their_channels(), "each channel slot holds the record field of its channel");

constexpr FieldLayout kLapLayout[] = {
    {{fit::lap::kMessageIndex, 2, kUint16}},
    {{fit::lap::kTimestamp, 4, kUint32}},
    {{fit::lap::kStartTime, 4, kUint32}},
    {{fit::lap::kTotalElapsedTime, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "elapsed time"},
    {{fit::lap::kTotalTimerTime, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "timer time"},
    {{fit::lap::kTotalDistance, 4, kUint32}, Rule::kScaled, 100.0, 0.0, "distance"},
};

constexpr FieldLayout kSessionLayout[] = {
    {{fit::session::kMessageIndex, 2, kUint16}},
    {{fit::session::kTimestamp, 4, kUint32}},
    {{fit::session::kStartTime, 4, kUint32}},
    {{fit::session::kTotalElapsedTime, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "elapsed time"},
    {{fit::session::kTotalTimerTime, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "timer time"},
    {{fit::session::kTotalDistance, 4, kUint32}, Rule::kScaled, 100.0, 0.0, "distance"},
    {{fit::session::kSport, 1, kEnum}},
    {{fit::session::kSubSport, 1, kEnum}},
    {{fit::session::kFirstLapIndex, 2, kUint16}},
    {{fit::session::kNumLaps, 2, kUint16}},
};

constexpr FieldLayout kActivityLayout[] = {
    {{fit::activity::kTimestamp, 4, kUint32}},
    {{fit::activity::kTotalTimerTime, 4, kUint32}, Rule::kScaled, 1000.0, 0.0, "timer time"},
    {{fit::activity::kNumSessions, 2, kUint16}},
    {{fit::activity::kType, 1, kEnum}},
};

// A record with every channel; the buffer is sized for one per point up front.
constexpr std::size_t kBytesPerRecordEstimate = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 1 + 1 + 2 + 1;

// ---- The codec of one field: each rule's check and bytes, for every message ---------------------

// Stores `value` at `out` by the rule of `field` and returns the bytes stored; 0 where the rule
// refuses the value, which value_refusal then tells. Inlined, so that for a field of a layout
// known when compiling it comes down to the rule's own check and store.
[[gnu::always_inline]] inline std::size_t store_value(const FieldLayout& field, const FieldValue& value, char* out) {
  switch (field.rule) {
    case Rule::kPlain:
      fit::store_le(out, static_cast<std::uint64_t>(value.whole), field.def.size);
      return field.def.size;
    case Rule::kByteRange:
      if (static_cast<std::uint16_t>(value.whole) >= fit::invalid::kUint8) return 0;
      *out = static_cast<char>(value.whole);
      return 1;
    case Rule::kScaled: {
      const double r = fit::round_half_away((value.real + field.offset) * field.scale);
      // Written so that NaN fails too; the cast below is then always in range.
      if (!(r >= 0.0 && r < static_cast<double>(fit::invalid::kUint32))) return 0;
      fit::store_le<4>(out, static_cast<std::uint32_t>(r));
      return 4;
    }
    case Rule::kPower:
      if (value.whole == fit::invalid::kUint16) return 0;
      fit::store_le<2>(out, static_cast<std::uint64_t>(value.whole));
      return 2;
    case Rule::kTemperature: {
      const double r = fit::round_half_away(value.real);
      // Checked in floating point so that NaN, infinities and huge values never reach the cast;
      // 127 is the sint8 invalid value.
      if (!(r >= -128.0 && r < static_cast<double>(fit::invalid::kSint8))) return 0;
      *out = static_cast<char>(static_cast<std::uint8_t>(static_cast<std::int8_t>(r)));
      return 1;
    }
    case Rule::kText:
      if (fit_string_error(value.text)) return 0;
      std::memcpy(out, value.text.data(), value.text.size());
      out[value.text.size()] = '\0';
      return value.text.size() + 1;
  }
  return 0;
}

// Why store_value refused `value`.
AppError value_refusal(const FieldLayout& field, const FieldValue& value) {
  switch (field.rule) {
    case Rule::kByteRange: return fit_u8_value(static_cast<std::uint16_t>(value.whole), field.name).error();
    case Rule::kScaled: return fit_scaled_u32_value(value.real, field.scale, field.offset, field.name).error();
    case Rule::kPower: return export_error(kPowerOutOfRange);
    case Rule::kTemperature: return export_error(kTemperatureOutOfRange);
    case Rule::kText: return *fit_string_error(value.text);
    case Rule::kPlain: break;
  }
  return export_error("A value is outside the FIT range");
}

// ---- Encoding of one message ------------------------------------------------------------------

constexpr std::size_t kMaxFields = 16;
constexpr std::size_t kMaxMessageBytes = 512;  // fixed fields and one text of at most 255 bytes

// Lays out the message of `values` (one per layout entry; absent ones are left out) and writes
// it. The first value that fails its check ends the message, and nothing is written.
std::optional<AppError> emit(FitEncoder& encoder, std::uint16_t global, std::span<const FieldLayout> layout,
                             std::span<const FieldValue> values) {
  assert(layout.size() == values.size() && layout.size() <= kMaxFields);
  std::array<FitFieldDef, kMaxFields> defs;
  std::array<char, kMaxMessageBytes> data;
  std::size_t count = 0;
  std::size_t size = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const FieldValue& value = values[i];
    if (value.kind == FieldValue::Kind::kAbsent) continue;
    const FieldLayout& field = layout[i];
    FitFieldDef def = field.def;
    const std::size_t stored = store_value(field, value, data.data() + size);
    if (stored == 0) return value_refusal(field, value);
    def.size = static_cast<std::uint8_t>(stored);
    assert(field.rule == Rule::kText || def.size == field.def.size);
    defs[count++] = def;
    size += def.size;
  }
  write_fit_message(encoder, global, std::span<const FitFieldDef>(defs.data(), count),
                    std::string_view(data.data(), size));
  return std::nullopt;
}

// The records of one segment, from the record layout: a point's definition depends only on which
// optional channels it has, so it is rebuilt only when that set changes, and each record is
// stored straight into the file with one capacity check, each value through the same codec as
// `emit`'s. A refused value leaves its record half written, so the encoder is then abandoned.
class RecordWriter {
 public:
  explicit RecordWriter(FitEncoder& encoder) : encoder_(encoder) {}

  // Forgets the layout in use, for after another message was written.
  void reset() { mask_ = kNoMask; }

  std::optional<AppError> write(const TrackPoint& p, std::uint32_t stamp, double distance) {
    constexpr auto kChannelSlots = std::make_index_sequence<kSlotChannels.size()>{};
    const unsigned mask = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((present<I>(p) ? 1u << (kRecFirstChannel + I) : 0u) | ...);
    }(kChannelSlots);
    if (mask != mask_) use_layout(mask);
    char* out = append_fit_data(encoder_, size_);
    using V = FieldValue;
    put<kRecTime>(out, V::of(stamp));
    put<kRecLat>(out, V::of(to_semicircles(p.lat)));
    put<kRecLon>(out, V::of(to_semicircles(p.lon)));
    if (!put<kRecDistance>(out, V::of_real(distance))) return refusal<kRecDistance>(V::of_real(distance));
    std::optional<AppError> refused;
    // In slot order, up to the first refused value.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (put_channel<I>(out, p, mask, refused) && ...);
    }(kChannelSlots);
    return refused;
  }

 private:
  static constexpr unsigned kNoMask = ~0u;
  static constexpr unsigned kAlways = 1u << kRecTime | 1u << kRecLat | 1u << kRecLon | 1u << kRecDistance;
  static_assert(kRecTime == 0 && kRecLat == 1 && kRecLon == 2 && kRecDistance == 3,
                "write() stores the fields in layout order");
  static_assert(kRecordLayout[kRecTime].def.size == 4 && kRecordLayout[kRecLat].def.size == 4 &&
                kRecordLayout[kRecLon].def.size == 4 && kRecordLayout[kRecPower].def.size == 2 &&
                kRecordLayout[kRecTemperature].def.size == 1);

  void use_layout(unsigned mask) {
    std::array<FitFieldDef, kRecordSlots> defs;
    std::size_t count = 0;
    size_ = 0;
    for (std::size_t i = 0; i < kRecordSlots; ++i) {
      if (((mask | kAlways) >> i & 1u) == 0) continue;
      defs[count++] = kRecordLayout[i].def;
      size_ += kRecordLayout[i].def.size;
    }
    write_fit_definition(encoder_, fit::mesg::kRecord, std::span<const FitFieldDef>(defs.data(), count));
    mask_ = mask;
  }

  template <std::size_t I>
  [[gnu::always_inline]] static bool present(const TrackPoint& p) {
    constexpr const ChannelSpec& spec = channel_spec(kSlotChannels[I]);
    if constexpr (spec.real != nullptr) return (p.*spec.real).has_value();
    else return (p.*spec.whole).has_value();
  }

  // The channel of slot kRecFirstChannel + I, where `mask` says the point has it, stored like put;
  // false, with `refused` set, where its value is refused.
  template <std::size_t I>
  [[gnu::always_inline]] static bool put_channel(char*& out, const TrackPoint& p, unsigned mask,
                                                 std::optional<AppError>& refused) {
    constexpr int kSlot = kRecFirstChannel + static_cast<int>(I);
    constexpr const ChannelSpec& spec = channel_spec(kSlotChannels[I]);
    if ((mask >> kSlot & 1u) == 0) return true;
    const FieldValue value = [&] {
      if constexpr (spec.real != nullptr) return FieldValue::of_real(*(p.*spec.real));
      else return FieldValue::of(*(p.*spec.whole));
    }();
    if (put<kSlot>(out, value)) return true;
    refused = refusal<kSlot>(value);
    return false;
  }

  // The slot's value stored by its layout entry, `out` moved past it; false where it is refused.
  template <int Slot>
  [[gnu::always_inline]] static bool put(char*& out, const FieldValue& value) {
    const std::size_t stored = store_value(kRecordLayout[Slot], value, out);
    out += stored;
    return stored != 0;
  }
  template <int Slot>
  static AppError refusal(const FieldValue& value) {
    return value_refusal(kRecordLayout[Slot], value);
  }

  FitEncoder& encoder_;
  unsigned mask_ = kNoMask;
  std::size_t size_ = 0;
};

}  // namespace

std::vector<std::string> fit_losses(const Track& track) {
  std::vector<std::string> warnings;
  if (track.metadata.description && !track.metadata.description->empty())
    warnings.emplace_back(kFitDescriptionWarning);
  bool has_extensions = !track.extensions.empty();
  for (const auto& segment : track.segments) {
    for (const auto& point : segment.points) {
      if (has_extensions) break;
      has_extensions = !point.unknown_extensions.empty();
    }
  }
  if (has_extensions) warnings.emplace_back(kFitExtensionsWarning);
  return warnings;
}

Result<std::string> write_fit(const Track& track, StretchSink* sink) {
  const Result<FitExportTimes> times = check_fit_times(track);
  if (!times) return times.error();
  const std::uint32_t first = times->first;
  const std::uint32_t last = times->last;
  const FitSport sport = fit_sport_for(track.metadata.activity_type);

  FitEncoder encoder(sink);
  encoder.reserve(times->point_count * kBytesPerRecordEstimate + 1024);
  auto write = [&](std::uint16_t global, std::span<const FieldLayout> layout,
                   std::span<const FieldValue> values) { return emit(encoder, global, layout, values); };
  using V = FieldValue;

  const V file_id[] = {V::of(fit::file_type::kActivity), V::of(fit::manufacturer::kDevelopment), V::of(0),
                       V::of(first)};
  if (auto e = write(fit::mesg::kFileId, kFileIdLayout, file_id)) return *e;

  const V device_info[] = {V::of(first), V::of(0), V::of(fit::manufacturer::kDevelopment), V::of(0),
                           V::of_text(kProductName)};
  if (auto e = write(fit::mesg::kDeviceInfo, kDeviceInfoLayout, device_info)) return *e;

  const V sport_msg[] = {V::of(sport.sport), V::of(sport.sub_sport),
                         track.metadata.name ? V::of_text(*track.metadata.name) : V{}};
  if (auto e = write(fit::mesg::kSport, kSportLayout, sport_msg)) return *e;

  std::uint64_t timer_total = 0;
  FitDistance distance(track, times->point_count);
  RecordWriter records(encoder);
  for (const TrackSegment& segment : track.segments) {
    const std::size_t n = segment.points.size();
    if (n == 0) continue;
    const std::uint32_t segment_first = checked_fit_timestamp(segment.points.front());
    const std::uint32_t segment_last = checked_fit_timestamp(segment.points.back());
    const V start[] = {V::of(segment_first), V::of(fit::event_value::kTimer), V::of(fit::event_type::kStart)};
    if (auto e = write(fit::mesg::kEvent, kEventLayout, start)) return *e;
    timer_total += segment_last - segment_first;
    records.reset();

    for (std::size_t i = 0; i < n; ++i) {
      const TrackPoint& p = segment.points[i];
      if (!valid_fit_position(p)) return export_error("A track point has invalid GPS coordinates");
      if (auto e = records.write(p, checked_fit_timestamp(p), distance.next(p, i))) return *e;
    }

    const V stop[] = {V::of(segment_last), V::of(fit::event_value::kTimer), V::of(fit::event_type::kStopAll)};
    if (auto e = write(fit::mesg::kEvent, kEventLayout, stop)) return *e;
  }

  const double elapsed = static_cast<double>(last - first);
  const double timer = static_cast<double>(timer_total);
  const double total_distance = distance.total();
  const V lap[] = {V::of(0), V::of(last), V::of(first), V::of_real(elapsed), V::of_real(timer),
                   V::of_real(total_distance)};
  if (auto e = write(fit::mesg::kLap, kLapLayout, lap)) return *e;

  const V session[] = {V::of(0),           V::of(last),         V::of(first),
                       V::of_real(elapsed), V::of_real(timer),   V::of_real(total_distance),
                       V::of(sport.sport), V::of(sport.sub_sport), V::of(0),
                       V::of(1)};
  if (auto e = write(fit::mesg::kSession, kSessionLayout, session)) return *e;

  const V activity[] = {V::of(last), V::of_real(timer), V::of(1), V::of(fit::activity_type::kManual)};
  if (auto e = write(fit::mesg::kActivity, kActivityLayout, activity)) return *e;

  return finish_fit_file(std::move(encoder));
}

}  // namespace km
