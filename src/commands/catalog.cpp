#include "commands/catalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/records.h"
#include "commands/type_describer.h"

namespace km {
namespace {

template <typename T>
ArgumentDescription arg(TypeCollection& types, std::string_view name) {
  return ArgumentDescription{name, describe<T>(types)};
}

CommandDescription answered_at_once(TypeCollection& types, std::string_view name, std::string_view doc) {
  return CommandDescription{name, doc, false, std::nullopt, {}, describe<bool>(types), std::nullopt};
}

template <typename Reply>
CommandDescription task(TypeCollection& types, std::string_view name, std::string_view doc,
                        std::vector<ArgumentDescription> arguments = {}) {
  DescribedType result = describe<Reply>(types);
  return CommandDescription{name, doc, true, std::nullopt, std::move(arguments), std::move(result),
                            describe<AppError>(types)};
}

using Text = std::string;
using Index = std::uint64_t;
using Summaries = std::vector<TrackSummary>;

}  // namespace

std::vector<CommandDescription> command_catalog(TypeCollection& t) {
  std::vector<CommandDescription> c;
  c.reserve(22);
  c.push_back(answered_at_once(t, "claim_analytics_launch",
                               " Claim analytics app-open once for this native process, including webview reloads."));
  c.push_back(answered_at_once(t, "self_updates_enabled", " The native build decides whether self-updates are permitted."));
  c.push_back(task<std::optional<std::uint32_t>>(
      t, "migrate_direct_data",
      " Returns None on cancellation, otherwise the number of settings restored.\n"
      " Callers should restart to refresh in-memory UI state, after saving open tracks."));
  c.push_back(task<TrackSummary>(t, "import_file",
                                 " Import a GPX or FIT file from the given path.\n"
                                 "\n"
                                 " Reads the file, parses track data, stores the track in AppState,\n"
                                 " and returns a TrackSummary for the frontend to display.",
                                 {arg<Text>(t, "path")}));
  c.push_back(task<ExportResult>(t, "export_file",
                                 " Export a track to a GPX or FIT file at the given output path.\n"
                                 "\n"
                                 " Retrieves the track from state, validates Strava compatibility,\n"
                                 " writes the selected format to disk, and returns the result with any warnings.",
                                 {arg<Text>(t, "track_id"), arg<Text>(t, "output_path")}));
  c.push_back(task<Summaries>(t, "list_files",
                              " List all loaded tracks as summaries.\n"
                              "\n"
                              " Returns a vector of TrackSummary objects for the frontend file list."));
  c.push_back(task<NothingType>(t, "close_file",
                                " Close (remove) a track from the application state.\n"
                                "\n"
                                " Removes the track with the given ID. Silently succeeds even if\n"
                                " the track ID doesn't exist.",
                                {arg<Text>(t, "track_id")}));
  c.push_back(task<std::vector<TrackPointData>>(
      t, "get_track_data",
      " Retrieve full track point data for visualization.\n"
      "\n"
      " Returns all points from all segments flattened into a single array,\n"
      " mapped to the slim `TrackPointData` format for chart and map rendering.",
      {arg<Text>(t, "track_id")}));
  c.push_back(task<EditResult>(t, "trim_track", " Trim a track from the start or end.",
                               {arg<Text>(t, "track_id"), arg<Index>(t, "cut_index"), arg<bool>(t, "from_start")}));
  c.push_back(task<EditResult>(t, "crop_track", " Crop (remove) a range of points from a track.",
                               {arg<Text>(t, "track_id"), arg<Index>(t, "start_index"), arg<Index>(t, "end_index")}));
  c.push_back(task<SplitResult>(t, "split_track",
                                " Split a track at the given index into two separate tracks.\n"
                                " Removes the original track and adds two new tracks.\n"
                                " Stores undo information for `undo_split`.",
                                {arg<Text>(t, "track_id"), arg<Index>(t, "split_index")}));
  c.push_back(task<std::vector<SpikeCandidate>>(t, "detect_spikes",
                                                " Detect GPS spikes in a track using speed-based heuristic.\n"
                                                " This is a read-only operation; no edit is applied.",
                                                {arg<Text>(t, "track_id"), arg<double>(t, "max_speed_ms")}));
  c.push_back(task<EditResult>(t, "remove_points", " Remove specific points from a track by their global indices.",
                               {arg<Text>(t, "track_id"), arg<std::vector<Index>>(t, "indices")}));
  c.push_back(task<EditResult>(t, "update_metadata",
                               " Update a metadata field on a track.\n"
                               " Field values: \"name\", \"activity_type\", \"description\", \"start_time\".",
                               {arg<Text>(t, "track_id"), arg<Text>(t, "field"), arg<std::optional<Text>>(t, "value")}));
  c.push_back(task<EditResult>(t, "shift_timestamps", " Shift all timestamps in a track by the given number of seconds.",
                               {arg<Text>(t, "track_id"), arg<std::int64_t>(t, "offset_seconds")}));
  c.push_back(task<EditResult>(t, "undo_edit", " Undo the last edit on a track.", {arg<Text>(t, "track_id")}));
  c.push_back(task<EditResult>(t, "redo_edit", " Redo the last undone edit on a track.", {arg<Text>(t, "track_id")}));
  c.push_back(task<UndoRedoState>(t, "get_undo_redo_state",
                                  " Get the current undo/redo state for a track without modifying anything.",
                                  {arg<Text>(t, "track_id")}));
  c.push_back(task<EditResult>(t, "undo_split", " Undo a split operation, restoring the original track.",
                               {arg<Text>(t, "part1_id"), arg<Text>(t, "part2_id")}));
  c.push_back(task<MergePreviewResult>(
      t, "preview_merge", " Preview a merge of two tracks, returning all three datasets and detection info.",
      {arg<Text>(t, "primary_id"), arg<Text>(t, "secondary_id")}));
  c.push_back(task<MergeResult>(t, "merge_tracks",
                                " Execute a merge of two tracks. Removes both originals from state,\n"
                                " adds the merged track, and stores undo information.",
                                {arg<Text>(t, "primary_id"), arg<Text>(t, "secondary_id"),
                                 arg<MergeType>(t, "merge_type")}));
  c.push_back(task<Summaries>(t, "undo_merge", " Undo the most recent merge operation, restoring both original tracks."));
  return c;
}

}  // namespace km
