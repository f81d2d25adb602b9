/*
 * Each command that changes tracks works in two phases under the state lock: first everything that
 * can fail (lookups, the split or merge, allocation, the reply text), then moves between the track
 * map and a pending record. An error in the first phase thus leaves the tracks and the record as
 * they were. Splits and merges each have one pending record, filled by the command, emptied by its
 * undo and overwritten by the next operation of its kind.
 */
#include "commands/merging.h"

#include "wire/record_json.h"
#include "commands/records.h"
#include "editing/split.h"
#include "merging/overlap.h"
#include "merging/overlay.h"
#include "merging/sequential.h"

namespace km {
namespace {

constexpr const char* kNoPendingSplit = "No pending split operation to undo";
constexpr const char* kSplitIdsMismatch = "Split undo IDs do not match pending split";
constexpr const char* kNoPendingMerge = "No pending merge operation to undo";
constexpr const char* kMergeWithItself = "Cannot merge a track with itself";

using TrackMap = std::unordered_map<std::string, TrackDocument>;

// Changes of the map that cannot fail half-way: every node is allocated in a staging map first
// and the buckets are reserved, so the moves into `tracks` allocate nothing.
class StagedDocuments {
 public:
  // With 10 tracks a split reserves room for 12; taking out the original and adding both parts
  // ends at 11, so no insertion triggers a rehash.
  explicit StagedDocuments(TrackMap& tracks, std::size_t count) : tracks_(tracks) {
    tracks_.reserve(tracks_.size() + count);
    staging_.reserve(count);
  }
  // Allocates the node for `id` now.
  void prepare(const std::string& id, TrackDocument document = {}) { staging_.emplace(id, std::move(document)); }
  // Puts the prepared node (or `document` into it) under its id, replacing a document there.
  void commit(const std::string& id) noexcept {
    // The id must be prepared and not yet committed: otherwise the extracted node is empty and
    // mapped() is undefined.
    auto node = staging_.extract(id);
    if (auto it = tracks_.find(id); it != tracks_.end()) {
      it->second = std::move(node.mapped());
      return;
    }
    // Splicing the node in reuses its memory, key included, which is what lets commit be noexcept.
    tracks_.insert(std::move(node));
  }
  // For the undo commands: the document has to stay in the pending record until nothing can fail,
  // so they prepare an empty placeholder and fill it here.
  void commit(const std::string& id, TrackDocument&& document) noexcept {
    staging_.find(id)->second = std::move(document);
    commit(id);
  }

 private:
  TrackMap& tracks_;
  TrackMap staging_;
};

}  // namespace

CommandReply run_split_track(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto split_index = args.index("splitIndex");
  if (args.refused()) return refusal(args.refusal());

  std::string json;
  std::optional<PendingSplit> replaced;
  {
    auto state = ctx.lock();
    auto track = state->get_track(*id);
    if (!track) return error_reply(track.error());
    auto parts = split_track_at(**track, *split_index);
    if (!parts) return error_reply(parts.error());

    // The parts start with their other two members empty; what the original held there stays with
    // it in the pending record.
    TrackDocument part1{std::move(parts->first), {}, {}};
    TrackDocument part2{std::move(parts->second), {}, {}};
    StagedDocuments staged(state->tracks, 2);
    IdsTaken ids(*state);
    PendingSplit record{*id, {}, state->make_id(), state->make_id()};
    SplitResult result;
    // Summaries and reply text are made while part1 and part2 still hold their documents; the
    // prepare calls below move them away.
    result.part1 = part1.summary(record.part1_id);
    result.part2 = part2.summary(record.part2_id);
    result.original_id = *id;
    json = to_json(result);
    staged.prepare(record.part1_id, std::move(part1));
    staged.prepare(record.part2_id, std::move(part2));
    ids.keep();

    // From here on nothing allocates.
    auto original = state->tracks.extract(*id);
    record.original = std::move(original.mapped());
    staged.commit(record.part1_id);
    staged.commit(record.part2_id);
    // An earlier split's record leaves the state here, so that split can no longer be undone.
    if (state->pending_split) replaced = std::move(state->pending_split);
    state->pending_split = std::move(record);
  }
  // Freed only after the block has released the lock, so destroying a large track does not hold up
  // other commands.
  replaced.reset();
  return ok_reply(std::move(json));
}

// Puts the original back as it was at the split; changes made to the parts since then are dropped
// with them.
CommandReply run_undo_split(const CommandContext& ctx, ArgReader& args) {
  const auto part1_id = args.text("part1Id");
  const auto part2_id = args.text("part2Id");
  if (args.refused()) return refusal(args.refusal());

  std::string json;
  // Declared outside the locked block so that the removed parts are destroyed after the lock is
  // released.
  AppStateData::TrackNode dropped1, dropped2;
  {
    auto state = ctx.lock();
    if (!state->pending_split) return error_reply(AppError::edit(kNoPendingSplit));
    PendingSplit& pending = *state->pending_split;
    // Either order is accepted: for pending parts "a" and "b", both ("a", "b") and ("b", "a")
    // pass, while ("a", "c") is refused and the record stays for another try.
    const bool same = *part1_id == pending.part1_id && *part2_id == pending.part2_id;
    const bool swapped = *part1_id == pending.part2_id && *part2_id == pending.part1_id;
    if (!same && !swapped) return error_reply(AppError::edit(kSplitIdsMismatch));

    StagedDocuments staged(state->tracks, 1);
    staged.prepare(pending.original_id);
    const std::string original_id = pending.original_id;
    json = to_json(build_edit_result(pending.original, original_id));

    // From here on nothing allocates.
    dropped1 = state->remove_track(pending.part1_id);
    dropped2 = state->remove_track(pending.part2_id);
    staged.commit(original_id, std::move(pending.original));
    state->pending_split.reset();
  }
  return ok_reply(std::move(json));
}

// Computes a merge without storing it or touching the pending record. The overlap analysis picks
// the merge type here, whereas run_merge_tracks takes it from the caller.
CommandReply run_preview_merge(const CommandContext& ctx, ArgReader& args) {
  const auto primary_id = args.text("primaryId");
  const auto secondary_id = args.text("secondaryId");
  if (args.refused()) return refusal(args.refusal());
  if (*primary_id == *secondary_id) return error_reply(AppError::edit(kMergeWithItself));

  MergePreviewResult result;
  {
    auto state = ctx.lock();
    auto primary = state->get_track(*primary_id);
    if (!primary) return error_reply(primary.error());
    auto secondary = state->get_track(*secondary_id);
    if (!secondary) return error_reply(secondary.error());
    auto analysis = analyze_overlap(**primary, **secondary);
    if (!analysis) return error_reply(analysis.error());
    auto merged = analysis->is_overlay ? merge_overlay(**primary, **secondary)
                                       : merge_sequential(**primary, **secondary);
    if (!merged) return error_reply(merged.error());

    // Filled under the lock because primary and secondary refer to documents in the state; the
    // JSON text is written from result after the lock is gone.
    result.primary_points = to_track_point_data(**primary);
    result.secondary_points = to_track_point_data(**secondary);
    result.merged_points = to_track_point_data(*merged);
    result.merge_type = analysis->is_overlay ? MergeType::Overlay : MergeType::Sequential;
    result.overlap_ratio = analysis->overlap_ratio;
    result.primary_channels = list_channels(**primary);
    result.secondary_channels = list_channels(**secondary);
    result.merged_channels = list_channels(*merged);
  }
  return ok_reply(to_json(result));
}

CommandReply run_merge_tracks(const CommandContext& ctx, ArgReader& args) {
  const auto primary_id = args.text("primaryId");
  const auto secondary_id = args.text("secondaryId");
  const auto merge_type = args.merge_type("mergeType");
  if (args.refused()) return refusal(args.refusal());
  // Later steps rely on two different ids: with equal ones the second extract would return an
  // empty node, and an undo would prepare one placeholder but commit twice.
  if (*primary_id == *secondary_id) return error_reply(AppError::edit(kMergeWithItself));

  std::string json;
  std::optional<PendingMerge> replaced;
  {
    auto state = ctx.lock();
    auto primary = state->get_track(*primary_id);
    if (!primary) return error_reply(primary.error());
    auto secondary = state->get_track(*secondary_id);
    if (!secondary) return error_reply(secondary.error());
    auto merged = merge_by_type(*merge_type, **primary, **secondary);
    if (!merged) return error_reply(merged.error());

    TrackDocument document{std::move(*merged), {}, {}};
    StagedDocuments staged(state->tracks, 1);
    IdsTaken ids(*state);
    // Both documents stay empty until the last step that can fail has passed; only then are the
    // originals moved in.
    PendingMerge record{*primary_id, {}, *secondary_id, {}, state->make_id()};
    MergeResult result;
    result.merged = document.summary(record.merged_id);
    result.primary_id = *primary_id;
    result.secondary_id = *secondary_id;
    json = to_json(result);
    staged.prepare(record.merged_id, std::move(document));
    ids.keep();

    // From here on nothing allocates.
    auto primary_node = state->tracks.extract(*primary_id);
    auto secondary_node = state->tracks.extract(*secondary_id);
    record.primary = std::move(primary_node.mapped());
    record.secondary = std::move(secondary_node.mapped());
    staged.commit(record.merged_id);
    if (state->pending_merge) replaced = std::move(state->pending_merge);
    state->pending_merge = std::move(record);
  }
  replaced.reset();
  return ok_reply(std::move(json));
}

// Needs no ids, as the single pending record names both originals and the merged track.
CommandReply run_undo_merge(const CommandContext& ctx, ArgReader&) {
  std::string json;
  AppStateData::TrackNode dropped;
  {
    auto state = ctx.lock();
    if (!state->pending_merge) return error_reply(AppError::edit(kNoPendingMerge));
    PendingMerge& pending = *state->pending_merge;
    const std::string primary_id = pending.primary_id;
    const std::string secondary_id = pending.secondary_id;
    StagedDocuments staged(state->tracks, 2);
    staged.prepare(primary_id);
    staged.prepare(secondary_id);
    std::vector<TrackSummary> result;
    result.reserve(2);
    result.push_back(pending.primary.summary(primary_id));
    result.push_back(pending.secondary.summary(secondary_id));
    json = to_json(result);

    // From here on nothing allocates.
    dropped = state->remove_track(pending.merged_id);
    staged.commit(primary_id, std::move(pending.primary));
    staged.commit(secondary_id, std::move(pending.secondary));
    // Clears the moved-from record, so a second undo is answered with kNoPendingMerge.
    state->pending_merge.reset();
  }
  return ok_reply(std::move(json));
}

}  // namespace km
