/*
 * Defines the values that commands reply with and, for each type that crosses to the page, a
 * WireSchema specialization that ties JSON keys to C++ members or variant names to enum values. A
 * command fills a record first; its JSON text is made from it later, with the schema supplying the
 * spelling. Records nest, so the TrackSummary inside an EditResult keeps the keys of its own
 * schema. The strings are the contract with the page: a C++ member can be renamed freely, a key or
 * variant name cannot.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/track_data.h"
#include "wire/wire_schema.h"
#include "editing/edit_history.h"
#include "editing/spike.h"
#include "error/app_error.h"
#include "merging/overlap.h"
#include "model/summary.h"
#include "state/app_state.h"

namespace km {

// The reply records of the commands. Plain values that own copies of everything; none refers
// into AppState, so they are built under the lock and written to JSON after it.

struct UndoRedoState {
  // Follows the history's cursor: false while no recorded edit is applied to the track.
  bool can_undo = false;
  // True while undone entries remain above the cursor. Recording a new edit drops those entries,
  // which makes this false again.
  bool can_redo = false;
  // Holds a value exactly when `can_undo` is true, since both come from the same cursor test;
  // `redo_description` pairs with `can_redo` in the same way.
  std::optional<std::string> undo_description;
  std::optional<std::string> redo_description;

  // Compares the description texts too, so two states with equal flags still differ when the next
  // edit to undo is another one.
  friend bool operator==(const UndoRedoState&, const UndoRedoState&) = default;
};

// Keeps the summary and the undo state of one edit together. build_edit_result reads both from the
// same document in one call, so the document must not change during that call.
struct EditResult {
  TrackSummary summary;
  UndoRedoState undo_redo;
};

struct SplitResult {
  TrackSummary part1;
  TrackSummary part2;
  std::string original_id;
};

// Warnings belong to a successful result: an export can succeed with a list that is not empty,
// while a failure travels as an AppError.
struct ExportResult {
  std::string path;
  std::vector<std::string> strava_warnings;
};

struct MergeResult {
  TrackSummary merged;
  std::string primary_id;
  std::string secondary_id;
};

// Owns its three point lists by value. Move it rather than copy it, because a copy duplicates
// every point of all three.
struct MergePreviewResult {
  std::vector<TrackPointData> primary_points;
  std::vector<TrackPointData> secondary_points;
  std::vector<TrackPointData> merged_points;
  MergeType merge_type = MergeType::Sequential;
  double overlap_ratio = 0.0;
  std::vector<std::string> primary_channels;
  std::vector<std::string> secondary_channels;
  std::vector<std::string> merged_channels;
};

// Takes a snapshot: later edits do not show in the returned record. A history without entries
// gives two false flags and two empty descriptions.
UndoRedoState build_undo_redo_state(const EditHistory& history);
// The summary carries `id` as given; the document's summary cache is filled when empty.
EditResult build_edit_result(TrackDocument& document, const std::string& id);

// ---- The eleven types that cross to the page, each stated once (see wire_schema.h) ------------
// Every key is always written, an absent value as null, a float that is not finite as null.

template <>
struct WireSchema<TrackSummary> {
  static constexpr std::string_view name = "TrackSummary";
  // The text starts with a space on each of its lines, as do the field notes in these schemas. A
  // new text should keep that form.
  static constexpr std::string_view doc =
      " Lightweight track summary sent to the frontend via IPC.\n"
      " Contains only metadata needed for display, not full trackpoint data.";
  // Expands to the number of this very line, so the values rise in the order in which the schemas
  // stand in this header. Adding a line above shifts them; do not store them as lasting
  // identifiers.
  static constexpr int line = __LINE__;
  using T = TrackSummary;
  // Each entry pairs a key with a pointer to member, so removing or renaming a member without
  // adapting its entry fails to compile. The pointers have different types, hence a tuple and not
  // an array. A new member that gets no entry here stays unknown to the schema.
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("activity_type", &T::activity_type),
      field("start_time", &T::start_time, " ISO 8601 string representation of the start time"),
      field("duration_seconds", &T::duration_seconds),
      field("distance_meters", &T::distance_meters),
      field("point_count", &T::point_count),
      field("segment_count", &T::segment_count),
      field("has_heart_rate", &T::has_heart_rate),
      field("has_power", &T::has_power),
      field("has_cadence", &T::has_cadence),
      field("has_elevation", &T::has_elevation),
      field("has_temperature", &T::has_temperature),
      field("has_speed", &T::has_speed),
      field("source_path", &T::source_path),
      field("skipped_fit_records", &T::skipped_fit_records),
      field("own_start_time", &T::own_start_time,
            " ISO 8601 string representation of the track's own start time, which the start-time edit sets"),
  };
};

template <>
struct WireSchema<TrackPointData> {
  static constexpr std::string_view name = "TrackPointData";
  static constexpr std::string_view doc =
      " Slim visualization-only track point data sent to the frontend via IPC.\n"
      " Excludes `unknown_extensions` to minimize payload size.";
  static constexpr int line = __LINE__;
  // Only this schema sets the flag; TrackPointData is also the type whose lists have a writer of
  // their own.
  static constexpr bool written_directly = true;
  using T = TrackPointData;
  // A point without sensor values still carries all nine keys, with null for what is absent.
  // `timestamp` is a time in memory and becomes text only when written.
  static constexpr auto fields = std::tuple{
      field("lat", &T::lat),
      field("lon", &T::lon),
      field("elevation", &T::elevation),
      field("heart_rate", &T::heart_rate),
      field("cadence", &T::cadence),
      field("power", &T::power),
      field("speed", &T::speed),
      field("temperature", &T::temperature),
      field("timestamp", &T::timestamp, " ISO 8601 timestamp string"),
  };
};

template <>
struct WireSchema<UndoRedoState> {
  static constexpr std::string_view name = "UndoRedoState";
  static constexpr std::string_view doc = " Current undo/redo state for a track document.";
  static constexpr int line = __LINE__;
  using T = UndoRedoState;
  // After one crop of 12 points with nothing undone, the four values are true, false, "Crop (12
  // points)" and null.
  static constexpr auto fields = std::tuple{
      field("can_undo", &T::can_undo),
      field("can_redo", &T::can_redo),
      field("undo_description", &T::undo_description),
      field("redo_description", &T::redo_description),
  };
};

template <>
struct WireSchema<EditResult> {
  static constexpr std::string_view name = "EditResult";
  static constexpr std::string_view doc =
      " Result of an editing operation, containing the updated summary and undo/redo state.";
  static constexpr int line = __LINE__;
  using T = EditResult;
  // Both members are records with schemas of their own, so they appear as nested objects and their
  // keys are not merged into this one.
  static constexpr auto fields = std::tuple{
      field("summary", &T::summary),
      field("undo_redo", &T::undo_redo),
  };
};

template <>
struct WireSchema<SplitResult> {
  static constexpr std::string_view name = "SplitResult";
  static constexpr std::string_view doc = " Result of a split operation, containing summaries for both parts.";
  static constexpr int line = __LINE__;
  using T = SplitResult;
  // The two parts are whole summaries, but the original is only an id.
  static constexpr auto fields = std::tuple{
      field("part1", &T::part1),
      field("part2", &T::part2),
      field("original_id", &T::original_id, " ID of the original track that was split (now removed)"),
  };
};

template <>
struct WireSchema<ExportResult> {
  static constexpr std::string_view name = "ExportResult";
  static constexpr std::string_view doc =
      " Result of an export operation, including any Strava compatibility warnings.";
  static constexpr int line = __LINE__;
  using T = ExportResult;
  static constexpr auto fields = std::tuple{
      field("path", &T::path),
      field("strava_warnings", &T::strava_warnings),
  };
};

template <>
struct WireSchema<MergeResult> {
  static constexpr std::string_view name = "MergeResult";
  static constexpr std::string_view doc =
      " Result of executing a merge: the new merged track summary and original IDs.";
  static constexpr int line = __LINE__;
  using T = MergeResult;
  static constexpr auto fields = std::tuple{
      field("merged", &T::merged),
      field("primary_id", &T::primary_id),
      field("secondary_id", &T::secondary_id),
  };
};

template <>
struct WireSchema<MergePreviewResult> {
  static constexpr std::string_view name = "MergePreviewResult";
  static constexpr std::string_view doc =
      " Result of a merge preview: primary, secondary, and merged point data,\n"
      " plus detection metadata for the frontend UI.";
  static constexpr int line = __LINE__;
  using T = MergePreviewResult;
  // `merge_type` goes out under its variant name from the MergeType schema below, not as a number.
  static constexpr auto fields = std::tuple{
      field("primary_points", &T::primary_points),
      field("secondary_points", &T::secondary_points),
      field("merged_points", &T::merged_points),
      field("merge_type", &T::merge_type),
      field("overlap_ratio", &T::overlap_ratio),
      field("primary_channels", &T::primary_channels),
      field("secondary_channels", &T::secondary_channels),
      field("merged_channels", &T::merged_channels),
  };
};

template <>
struct WireSchema<SpikeCandidate> {
  static constexpr std::string_view name = "SpikeCandidate";
  static constexpr std::string_view doc = " A candidate GPS spike point detected by the speed-based heuristic.";
  static constexpr int line = __LINE__;
  using T = SpikeCandidate;
  // The three indices name one point in two ways. With segments of 5 and 4 points, global index 7
  // is segment 1, local index 2, because 7 - 5 = 2.
  static constexpr auto fields = std::tuple{
      field("point_index", &T::point_index, " Global flat index across all segments"),
      field("segment_index", &T::segment_index, " Index of the segment containing this point"),
      field("local_index", &T::local_index, " Index within the segment"),
      field("lat", &T::lat, " Latitude of the spike point (for frontend display)"),
      field("lon", &T::lon, " Longitude of the spike point (for frontend display)"),
      field("distance_from_prev", &T::distance_from_prev, " Distance from previous point in meters"),
      field("distance_from_next", &T::distance_from_next, " Distance from next point in meters"),
      field("implied_speed", &T::implied_speed, " Implied speed in m/s (max of speed to/from neighboring points)"),
      field("severity", &T::severity, " Severity score normalized 0.0 - 1.0"),
  };
};

template <>
struct WireSchema<MergeType> {
  static constexpr std::string_view name = "MergeType";
  static constexpr std::string_view doc = " Classification of how two tracks should be merged.";
  static constexpr int line = __LINE__;
  // One table serves both directions: merge_type_name looks up the name of a value,
  // parse_merge_type the value of a name. An enumerator without an entry here would have no name
  // and could not be parsed. The array's length is deduced from the entries.
  static constexpr std::array variants = {
      enum_variant("Sequential", MergeType::Sequential,
              " Tracks cover different time periods -- concatenate end-to-end with bridge points."),
      enum_variant("Overlay", MergeType::Overlay,
              " Tracks cover the same time period -- overlay unique data channels from secondary onto primary."),
  };
  // A MergeType is its own tag, while AppError has to be asked for its kind; the common name `tag`
  // covers both.
  static constexpr MergeType tag(MergeType v) { return v; }
};

template <>
struct WireSchema<AppError> {
  static constexpr std::string_view name = "AppError";
  static constexpr std::string_view doc = "";
  static constexpr int line = __LINE__;
  using K = AppError::Kind;
  // Here the variant name becomes the object's key and the payload its value: an IoError with the
  // message "disk full" is written as {"IoError":"disk full"}.
  static constexpr std::array variants = {
      enum_variant("ParseError", K::ParseError),   enum_variant("IoError", K::IoError),
      enum_variant("TrackNotFound", K::TrackNotFound), enum_variant("ExportError", K::ExportError),
      enum_variant("ValidationError", K::ValidationError), enum_variant("EditError", K::EditError),
  };
  static K tag(const AppError& e) { return e.kind(); }
  // Hands out a reference to the error's own text, so the error must outlive the use of it.
  static const std::string& payload(const AppError& e) { return e.message(); }
};

// ---- JSON --------------------------------------------------------------------------------------
// to_json(value) (record_json.h) gives the compact text of any of these and of a list of them;
// the point lists have their own writer (point_json.h).

// {"<Kind>":"<message>"}: exactly one member.
std::string app_error_to_json(const AppError& error);

// "Sequential" or "Overlay": MergeType's form in JSON and in a command's argument, both ways.
std::string_view merge_type_name(MergeType type);
// Exact and case-sensitive: "overlay" or " Overlay" give empty.
std::optional<MergeType> parse_merge_type(std::string_view text);

}  // namespace km
