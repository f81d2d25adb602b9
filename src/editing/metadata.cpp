/*
 * Edits the metadata fields of a track and moves its times. Both field setters ask text_field
 * where the field lives; its null result marks the start time, which is stored as a time and not
 * as text. move_into_metadata_text then refuses, while swap_metadata_field converts through
 * format_rfc3339 and parse_lenient_utc. shift_track_times runs check_time_shift over the whole
 * track before its first write, so a refusal leaves no time half moved.
 */
#include "editing/metadata.h"

#include <charconv>

#include "model/time_value.h"

namespace km {

std::optional<MetadataField> parse_metadata_field(std::string_view text) {
  if (text == "name") return MetadataField::Name;
  if (text == "activity_type") return MetadataField::ActivityType;
  if (text == "description") return MetadataField::Description;
  if (text == "start_time") return MetadataField::StartTime;
  return std::nullopt;
}

namespace {

std::optional<std::string>* text_field(TrackMetadata& metadata, MetadataField field) {
  switch (field) {
    case MetadataField::Name: return &metadata.name;
    case MetadataField::ActivityType: return &metadata.activity_type;
    case MetadataField::Description: return &metadata.description;
    case MetadataField::StartTime: break;
  }
  return nullptr;
}

std::string decimal(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no terminator, hence the string is built from the range.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

bool move_into_metadata_text(Track& track, MetadataField field, std::optional<std::string>& value) noexcept {
  std::optional<std::string>* text = text_field(track.metadata, field);
  if (text == nullptr) return false;
  *text = std::move(value);
  return true;
}

void swap_metadata_field(Track& track, MetadataField field, std::optional<std::string>& receiving,
                         const std::optional<std::string>& source) {
  // The new value is made first: should that find no memory, nothing has changed.
  if (std::optional<std::string>* text = text_field(track.metadata, field)) {
    std::optional<std::string> next = source;
    std::optional<std::string> previous = std::move(*text);
    *text = std::move(next);
    receiving = std::move(previous);
    return;
  }
  auto& time = track.metadata.time;
  std::optional<std::string> previous;
  // Both conversions finish before the field or `receiving` is written, so an exception here
  // leaves the two as they were.
  if (time) previous = format_rfc3339(*time);
  const std::optional<TimeValue> next = source ? parse_lenient_utc(*source) : std::nullopt;
  time = next;
  receiving = std::move(previous);
}

std::optional<AppError> check_time_shift(const Track& track, std::int64_t seconds) {
  // Compared against both bounds, not by magnitude: negating the smallest 64-bit value would
  // overflow.
  if (seconds > kMaxShiftSeconds || seconds < -kMaxShiftSeconds) {
    return AppError::edit("Cannot shift timestamps by " + decimal(seconds) + " seconds: the offset exceeds " +
                          decimal(kMaxShiftSeconds) + " seconds");
  }
  const auto refused = [&] {
    return AppError::edit("Cannot shift timestamps by " + decimal(seconds) +
                          " seconds: a time would leave the supported range");
  };
  if (seconds == 0) return std::nullopt;
  // plus_seconds gives an empty result when the sum leaves the range; here only that is tested and
  // the sum is discarded.
  if (track.metadata.time && !track.metadata.time->plus_seconds(seconds)) return refused();
  for (const auto& segment : track.segments)
    for (const auto& point : segment.points)
      if (point.time && !point.time->plus_seconds(seconds)) return refused();
  return std::nullopt;
}

std::optional<AppError> shift_track_times(Track& track, std::int64_t seconds) {
  if (auto error = check_time_shift(track, seconds)) return error;
  if (seconds == 0) return std::nullopt;
  // Dereferenced without a test: the check above has already computed this same sum for every
  // time.
  if (track.metadata.time) track.metadata.time = *track.metadata.time->plus_seconds(seconds);
  for (auto& segment : track.segments)
    for (auto& point : segment.points)
      if (point.time) point.time = *point.time->plus_seconds(seconds);
  return std::nullopt;
}

}  // namespace km
