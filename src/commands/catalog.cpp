/*
 * Keeps the commands in one constant table that ties each name to its run function, the place it
 * runs, its error kind, its documentation and its argument and result types. A caller gets a row
 * from find_command, and can pass that row to shortage_json for an error text built during
 * compilation. command_catalog walks the same table to describe the commands and their types. The
 * shortage texts are matched to rows by position alone, so a row must be used by reference to the
 * table and not as a copy.
 */
#include "commands/catalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "commands/editing.h"
#include "commands/export.h"
#include "commands/files.h"
#include "commands/launch.h"
#include "commands/merging.h"
#include "commands/records.h"
#include "commands/settings.h"
#include "wire/type_describer.h"

namespace km {
namespace {

// Stores the address of describe<T> and does not call it, so the table can be a compile-time
// constant; the type is described only when command_catalog supplies a collection. The name is a
// view, so it must come from storage that outlives the table, as the literals below do.
template <typename T>
constexpr ArgumentRow arg(std::string_view name) {
  return ArgumentRow{name, &describe<T>};
}

// Like arg, this is only a function address, here for a command's result; nothing is described
// until it is called.
template <typename T>
constexpr DescribeFn result = &describe<T>;

using Text = std::string;
using Index = std::uint64_t;
using Summaries = std::vector<TrackSummary>;
using K = AppError::Kind;

// In the order of the page's bindings.
constexpr std::array<CommandRow, 22> kCommands = {{
    {"claim_analytics_launch", run_claim_analytics_launch, Runs::AtOnce, K::EditError, "claim the analytics launch",
     " Claim analytics app-open once for this native process, including webview reloads.", {}, result<bool>},
    {"self_updates_enabled", run_self_updates_enabled, Runs::AtOnce, K::EditError, "tell whether updates are on",
     " The native build decides whether self-updates are permitted.", {}, result<bool>},
    {"migrate_direct_data", run_migrate_direct_data, Runs::OnBlockingExecutor, K::IoError, "migrate the settings",
     " Returns None on cancellation, otherwise the number of settings restored.\n"
     " Callers should restart to refresh in-memory UI state, after saving open tracks.",
     {}, result<std::optional<std::uint32_t>>},
    {"import_file", run_import_file, Runs::OnImporter, K::IoError, "import the file",
     " Import a GPX or FIT file from the given path.\n"
     "\n"
     " Reads the file, parses track data, stores the track in AppState,\n"
     " and returns a TrackSummary for the frontend to display.",
     {arg<Text>("path")}, result<TrackSummary>},
    {"export_file", run_export_file, Runs::OnWorker, K::IoError, "export the track",
     " Export a track to a GPX or FIT file at the given output path.\n"
     "\n"
     " Retrieves the track from state, validates Strava compatibility,\n"
     " writes the selected format to disk, and returns the result with any warnings.",
     {arg<Text>("track_id"), arg<Text>("output_path")}, result<ExportResult>},
    {"list_files", run_list_files, Runs::OnWorker, K::EditError, "list the tracks",
     " List all loaded tracks as summaries.\n"
     "\n"
     " Returns a vector of TrackSummary objects for the frontend file list.",
     {}, result<Summaries>},
    {"close_file", run_close_file, Runs::OnWorker, K::EditError, "close the track",
     " Close (remove) a track from the application state.\n"
     "\n"
     " Removes the track with the given ID. Silently succeeds even if\n"
     " the track ID doesn't exist.",
     {arg<Text>("track_id")}, result<NothingType>},
    {"get_track_data", run_get_track_data, Runs::OnWorker, K::EditError, "send the track data",
     " Retrieve full track point data for visualization.\n"
     "\n"
     " Returns all points from all segments flattened into a single array,\n"
     " mapped to the slim `TrackPointData` format for chart and map rendering.",
     {arg<Text>("track_id")}, result<std::vector<TrackPointData>>},
    {"trim_track", run_trim_track, Runs::OnWorker, K::EditError, "trim the track",
     " Trim a track from the start or end.",
     {arg<Text>("track_id"), arg<Index>("cut_index"), arg<bool>("from_start")}, result<EditResult>},
    {"crop_track", run_crop_track, Runs::OnWorker, K::EditError, "crop the track",
     " Crop (remove) a range of points from a track.",
     {arg<Text>("track_id"), arg<Index>("start_index"), arg<Index>("end_index")}, result<EditResult>},
    {"split_track", run_split_track, Runs::OnWorker, K::EditError, "split the track",
     " Split a track at the given index into two separate tracks.\n"
     " Removes the original track and adds two new tracks.\n"
     " Stores undo information for `undo_split`.",
     {arg<Text>("track_id"), arg<Index>("split_index")}, result<SplitResult>},
    {"detect_spikes", run_detect_spikes, Runs::OnWorker, K::EditError, "detect the spikes",
     " Detect GPS spikes in a track using speed-based heuristic.\n"
     " This is a read-only operation; no edit is applied.",
     {arg<Text>("track_id"), arg<double>("max_speed_ms")}, result<std::vector<SpikeCandidate>>},
    {"remove_points", run_remove_points, Runs::OnWorker, K::EditError, "remove the points",
     " Remove specific points from a track by their global indices.",
     {arg<Text>("track_id"), arg<std::vector<Index>>("indices")}, result<EditResult>},
    {"update_metadata", run_update_metadata, Runs::OnWorker, K::EditError, "edit the metadata",
     " Update a metadata field on a track.\n"
     " Field values: \"name\", \"activity_type\", \"description\", \"start_time\".",
     {arg<Text>("track_id"), arg<Text>("field"), arg<std::optional<Text>>("value")}, result<EditResult>},
    {"shift_timestamps", run_shift_timestamps, Runs::OnWorker, K::EditError, "shift the timestamps",
     " Shift all timestamps in a track by the given number of seconds.",
     {arg<Text>("track_id"), arg<std::int64_t>("offset_seconds")}, result<EditResult>},
    {"undo_edit", run_undo_edit, Runs::OnWorker, K::EditError, "undo the edit",
     " Undo the last edit on a track.",
     {arg<Text>("track_id")}, result<EditResult>},
    {"redo_edit", run_redo_edit, Runs::OnWorker, K::EditError, "redo the edit",
     " Redo the last undone edit on a track.",
     {arg<Text>("track_id")}, result<EditResult>},
    {"get_undo_redo_state", run_get_undo_redo_state, Runs::OnWorker, K::EditError, "read the undo history",
     " Get the current undo/redo state for a track without modifying anything.", {arg<Text>("track_id")},
     result<UndoRedoState>},
    {"undo_split", run_undo_split, Runs::OnWorker, K::EditError, "undo the split",
     " Undo a split operation, restoring the original track.", {arg<Text>("part1_id"), arg<Text>("part2_id")},
     result<EditResult>},
    {"preview_merge", run_preview_merge, Runs::OnWorker, K::EditError, "preview the merge",
     " Preview a merge of two tracks, returning all three datasets and detection info.",
     {arg<Text>("primary_id"), arg<Text>("secondary_id")}, result<MergePreviewResult>},
    {"merge_tracks", run_merge_tracks, Runs::OnWorker, K::EditError, "merge the tracks",
     " Execute a merge of two tracks. Removes both originals from state,\n"
     " adds the merged track, and stores undo information.",
     {arg<Text>("primary_id"), arg<Text>("secondary_id"), arg<MergeType>("merge_type")}, result<MergeResult>},
    {"undo_merge", run_undo_merge, Runs::OnWorker, K::EditError, "undo the merge",
     " Undo the most recent merge operation, restoring both original tracks.", {}, result<Summaries>},
}};

// The shortage error of each row as its JSON text, made while compiling: the reply of last resort
// must reach the caller when there is no memory left to write it.
class FixedJson {
 public:
  // The fixed parts take at most 38 characters: 14 for the EditError opening, 21 for the words
  // before the shortage and 3 for the end. That leaves 58 of the 96 for a row's shortage text. The
  // longest now, "tell whether updates are on", has 27 and makes 65 in all.
  constexpr void add(std::string_view s) {
    for (char c : s) chars_[size_++] = c;  // a text too long for the array stops the compiler
  }
  // The view points into this object and carries its length, as no terminating zero is promised.
  // It is good only as long as the object, which for kShortageJson is the whole run of the
  // program.
  constexpr std::string_view view() const { return {chars_.data(), size_}; }

 private:
  // Characters past size_ stay zero and are not part of the view.
  std::array<char, 96> chars_{};
  // Both the length so far and the place where the next character goes.
  std::size_t size_ = 0;
};

// The lambda is called on the spot, and constexpr forces the work into compilation, so nothing is
// allocated or formatted when memory has run out. Entry i belongs to row i of kCommands;
// shortage_json relies on that order.
constexpr std::array<FixedJson, kCommands.size()> kShortageJson = [] {
  std::array<FixedJson, kCommands.size()> out{};
  // Only IoError is told apart, and every other fault kind is written as EditError. The rows use
  // just these two; a row with a third kind would need its own opening here.
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    // The plain English of `shortage` needs no escapes.
    out[i].add(kCommands[i].fault_kind == K::IoError ? R"({"IoError":")" : R"({"EditError":")");
    // The row's shortage must be a verb phrase that completes this sentence. For trim_track the
    // whole text is {"EditError":"Not enough memory to trim the track."}.
    out[i].add("Not enough memory to ");
    out[i].add(kCommands[i].shortage);
    out[i].add(R"(."})");
  }
  return out;
}();

}  // namespace

// The distance from the start of the table is the row's index: import_file is the fourth row, so
// it gets entry 3. The subtraction has a meaning only for an element of kCommands, such as
// find_command returns; a copied row would give a meaningless index.
std::string_view shortage_json(const CommandRow& row) {
  return kShortageJson[static_cast<std::size_t>(&row - kCommands.data())].view();
}

// Returns null for an unknown name, so callers must test the result. The match is exact, including
// case, and the first one wins, so names in the table must be unique. A returned pointer stays
// good for the whole run, since the table is static.
const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : kCommands)
    if (row.name == name) return &row;  // length first, then bytes
  return nullptr;
}

// Builds one description per row, in table order. The caller's collection is passed to each
// describe call, so all commands share it, and it must be kept with the result if the descriptions
// are to be read against it.
std::vector<CommandDescription> command_catalog(TypeCollection& types) {
  std::vector<CommandDescription> out;
  out.reserve(kCommands.size());
  for (const CommandRow& row : kCommands) {
    std::vector<ArgumentDescription> arguments;
    arguments.reserve(row.arguments.size());
    // This is where the stored describe<T> addresses are called, in the order the arguments are
    // listed in the row.
    for (const ArgumentRow& a : row.arguments) arguments.push_back(ArgumentDescription{a.name, a.type(types)});
    DescribedType described = row.result(types);
    // Whatever does not run at once counts as a task, whether it goes to a worker, the importer or
    // the blocking executor.
    const bool task = row.runs != Runs::AtOnce;
    std::optional<DescribedType> error;
    // Only tasks are given an error type: import_file is described with AppError, while
    // self_updates_enabled, which runs at once, leaves it empty. A row moved to or from
    // Runs::AtOnce therefore changes its description too.
    if (task) error = describe<AppError>(types);
    out.push_back(CommandDescription{row.name, row.doc, task, std::nullopt, std::move(arguments),
                                     std::move(described), std::move(error)});
  }
  return out;
}

}  // namespace km
