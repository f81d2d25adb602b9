#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/track_data.h"
#include "editing/edit_history.h"
#include "editing/spike.h"
#include "json/json_writer.h"
#include "merging/mod.h"
#include "model/summary.h"
#include "state/app_state.h"

namespace km {

// The reply records of the commands. Plain values that own copies of everything; none refers
// into AppState, so they are built under the lock and written to JSON after it. Field order is
// the order of the JSON keys; every key is always written, an absent value as null, a float that
// is not finite as null.

struct UndoRedoState {
  bool can_undo = false;
  bool can_redo = false;
  std::optional<std::string> undo_description;
  std::optional<std::string> redo_description;

  friend bool operator==(const UndoRedoState&, const UndoRedoState&) = default;
};

struct EditResult {
  TrackSummary summary;
  UndoRedoState undo_redo;
};

struct SplitResult {
  TrackSummary part1;
  TrackSummary part2;
  std::string original_id;
};

struct ExportResult {
  std::string path;
  std::vector<std::string> strava_warnings;
};

struct MergeResult {
  TrackSummary merged;
  std::string primary_id;
  std::string secondary_id;
};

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

UndoRedoState build_undo_redo_state(const EditHistory& history);
// The summary carries `id` as given; the document's summary cache is filled when empty.
EditResult build_edit_result(TrackDocument& document, const std::string& id);

// One summary per open track, in the map's iteration order; fills the documents' summary caches.
std::vector<TrackSummary> collect_track_summaries(std::unordered_map<std::string, TrackDocument>& tracks);

void serialize_undo_redo_state(const UndoRedoState& state, JsonWriter& writer);
void serialize_edit_result(const EditResult& result, JsonWriter& writer);
void serialize_split_result(const SplitResult& result, JsonWriter& writer);
void serialize_export_result(const ExportResult& result, JsonWriter& writer);
void serialize_merge_result(const MergeResult& result, JsonWriter& writer);
void serialize_merge_preview_result(const MergePreviewResult& result, JsonWriter& writer);

// The compact JSON text of one reply value.
std::string to_json(const UndoRedoState& value);
std::string to_json(const EditResult& value);
std::string to_json(const SplitResult& value);
std::string to_json(const ExportResult& value);
std::string to_json(const MergeResult& value);
std::string to_json(const MergePreviewResult& value);
std::string to_json(const std::vector<TrackSummary>& value);
std::string to_json(const std::vector<SpikeCandidate>& value);
std::string to_json(const TrackSummary& value);

}  // namespace km
