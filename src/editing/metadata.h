#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "model/track.h"

namespace km {

// The metadata fields that an UpdateMetadata edit can set, in declaration order.
enum class MetadataField { Name, ActivityType, Description, StartTime };

// "name", "activity_type", "description", "start_time", matched exactly; empty for anything else.
std::optional<MetadataField> parse_metadata_field(std::string_view text);

// Sets one metadata field to `new_value`, or clears it when `new_value` is absent. A start time is
// read leniently (parse_lenient_utc) and converted to UTC; a text that does not read clears it.
// `old_value` is the undo data, refilled by every apply: the field's value before the apply as
// text (a start time as format_rfc3339 writes it, which reads back exactly), absent when unset.
struct UpdateMetadata {
  MetadataField field = MetadataField::Name;
  std::optional<std::string> new_value;
  std::optional<std::string> old_value;

  friend bool operator==(const UpdateMetadata&, const UpdateMetadata&) = default;
};

// Moves every time of the track (the metadata start time and every point time) by a whole number
// of seconds; the sub-second parts stay.
struct ShiftTimestamps {
  std::int64_t offset_seconds = 0;

  friend bool operator==(const ShiftTimestamps&, const ShiftTimestamps&) = default;
};

// The largest offset magnitude: the largest whole number of seconds whose milliseconds fit in a
// signed 64-bit integer.
inline constexpr std::int64_t kMaxShiftSeconds = 9223372036854775;

// Sets a text field (any but StartTime) to `value` by moving it in: nothing allocates. False, with
// nothing changed, for StartTime.
bool move_into_metadata_text(Track& track, MetadataField field, std::optional<std::string>& value) noexcept;

// Puts the field's current value, as text, into `receiving` and sets the field from `source`.
// Apply calls it with (old_value, new_value), revert with (new_value, old_value). Fails only for
// want of memory, throwing std::bad_alloc with the field and `receiving` as they were.
void swap_metadata_field(Track& track, MetadataField field, std::optional<std::string>& receiving,
                         const std::optional<std::string>& source);

// Empty on success. Refuses, with an EditError and without changing anything, an offset whose
// magnitude exceeds kMaxShiftSeconds or that would carry any time of the track out of the range
// of TimeValue.
[[nodiscard]] std::optional<AppError> shift_track_times(Track& track, std::int64_t seconds);

// The check of shift_track_times alone: what it would refuse, without changing the track.
[[nodiscard]] std::optional<AppError> check_time_shift(const Track& track, std::int64_t seconds);

}  // namespace km
