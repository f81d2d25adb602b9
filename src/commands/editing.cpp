#include "commands/editing.h"

#include <cmath>
#include <vector>

#include "wire/record_json.h"
#include "commands/records.h"
#include "editing/edit_history.h"
#include "editing/spike.h"

namespace km {
namespace {

constexpr const char* kNothingToUndo = "Nothing to undo";
constexpr const char* kNothingToRedo = "Nothing to redo";
constexpr const char* kCropOrder = "start_index must be <= end_index";
constexpr const char* kUnknownField = "Unknown metadata field: ";
constexpr const char* kBadSpeedLimit = "The speed limit must be a finite number greater than 0";

// Whether `take_back` undid the change; false when it found no memory, with the change still made.
template <typename TakeBack>
bool taken_back(TakeBack& take_back) noexcept {
  try {
    take_back();
    return true;
  } catch (...) {
    return false;
  }
}

// The EditResult reply of a change just made to `doc`, written under the lock while the change can
// still be undone: a reply that finds no memory takes the change back before its error goes out,
// so that the error tells the truth. Should the take-back find no memory either, the reply is
// tried again, as what failed first has been freed.
template <typename TakeBack>
CommandReply edit_reply(TrackDocument& doc, const std::string& id, TakeBack take_back) {
  constexpr int kRounds = 3;
  for (int round = 1;; ++round) {
    try {
      return ok_reply(to_json(build_edit_result(doc, id)));
    } catch (...) {
      doc.mark_changed();
      if (round == kRounds || taken_back(take_back)) throw;
    }
  }
}

// Applies and records `edit` on the track under `id`, then builds the EditResult.
CommandReply record_and_reply(const CommandContext& ctx, const std::string& id, TrackEdit edit) {
  auto state = ctx.lock();
  auto document = state->get_document(id);
  if (!document) return error_reply(document.error());
  TrackDocument& doc = **document;
  std::vector<TrackEdit> dropped;
  doc.mark_changed();
  if (auto failed = doc.history.record(doc.track, std::move(edit), dropped)) return error_reply(*failed);
  return edit_reply(doc, id, [&] { doc.history.take_back_record(doc.track, dropped); });
}

}  // namespace

CommandReply run_trim_track(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto cut = args.index("cutIndex");
  const auto from_start = args.boolean("fromStart");
  if (args.refused()) return refusal(args.refusal());
  if (*from_start) {
    TrimStart edit;
    edit.cut_index = *cut;
    return record_and_reply(ctx, *id, std::move(edit));
  }
  TrimEnd edit;
  edit.cut_index = *cut;
  return record_and_reply(ctx, *id, std::move(edit));
}

CommandReply run_crop_track(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto start = args.index("startIndex");
  const auto end = args.index("endIndex");
  if (args.refused()) return refusal(args.refusal());
  if (*start > *end) return error_reply(AppError::edit(kCropOrder));
  Crop edit;
  edit.start_index = *start;
  edit.end_index = *end;
  return record_and_reply(ctx, *id, std::move(edit));
}

CommandReply run_remove_points(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  auto indices = args.index_list("indices");
  if (args.refused()) return refusal(args.refusal());
  RemovePoints edit;
  edit.indices = std::move(*indices);
  return record_and_reply(ctx, *id, std::move(edit));
}

CommandReply run_update_metadata(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto field_text = args.text("field");
  auto value = args.optional_text("value");
  if (args.refused()) return refusal(args.refusal());
  const auto field = parse_metadata_field(*field_text);
  if (!field) return error_reply(AppError::edit(kUnknownField + *field_text));
  UpdateMetadata edit;
  edit.field = *field;
  edit.new_value = std::move(*value);
  return record_and_reply(ctx, *id, std::move(edit));
}

CommandReply run_shift_timestamps(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto offset = args.int64("offsetSeconds");
  if (args.refused()) return refusal(args.refusal());
  ShiftTimestamps edit;
  edit.offset_seconds = *offset;
  return record_and_reply(ctx, *id, std::move(edit));
}

namespace {

enum class HistoryStep { Undo, Redo };

CommandReply run_history_step(const CommandContext& ctx, ArgReader& args, HistoryStep step) {
  const auto id = args.text("trackId");
  if (args.refused()) return refusal(args.refusal());
  const bool undo = step == HistoryStep::Undo;
  const char* nothing = undo ? kNothingToUndo : kNothingToRedo;
  auto state = ctx.lock();
  auto document = state->get_document(*id);
  if (!document) return error_reply(document.error());
  TrackDocument& doc = **document;
  if (!(undo ? doc.history.can_undo() : doc.history.can_redo())) return error_reply(AppError::edit(nothing));
  doc.mark_changed();
  if (!(undo ? doc.history.undo(doc.track) : doc.history.redo(doc.track))) return error_reply(AppError::edit(nothing));
  // The step the other way round puts the track and its history back as they were.
  return edit_reply(doc, *id, [&] { (void)(undo ? doc.history.redo(doc.track) : doc.history.undo(doc.track)); });
}

}  // namespace

CommandReply run_undo_edit(const CommandContext& ctx, ArgReader& args) {
  return run_history_step(ctx, args, HistoryStep::Undo);
}

CommandReply run_redo_edit(const CommandContext& ctx, ArgReader& args) {
  return run_history_step(ctx, args, HistoryStep::Redo);
}

CommandReply run_get_undo_redo_state(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  if (args.refused()) return refusal(args.refusal());
  UndoRedoState result;
  {
    auto state = ctx.lock();
    auto document = state->get_document(*id);
    if (!document) return error_reply(document.error());
    result = build_undo_redo_state((*document)->history);
  }
  return ok_reply(to_json(result));
}

CommandReply run_detect_spikes(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto max_speed = args.float64("maxSpeedMs");
  if (args.refused()) return refusal(args.refusal());
  // Severities are multiples of the limit: at 0, below 0 or not finite they mean nothing.
  if (!(std::isfinite(*max_speed) && *max_speed > 0.0)) return error_reply(AppError::edit(kBadSpeedLimit));
  std::vector<SpikeCandidate> candidates;
  {
    auto state = ctx.lock();
    auto track = state->get_track(*id);
    if (!track) return error_reply(track.error());
    candidates = find_spike_candidates(**track, *max_speed);
  }
  return ok_reply(to_json(candidates));
}

}  // namespace km
