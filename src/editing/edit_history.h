#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editing/crop.h"
#include "editing/metadata.h"
#include "editing/remove.h"
#include "editing/trim.h"
#include "error/app_error.h"
#include "model/track.h"

namespace km {

// One undoable edit with the undo data of its latest apply. Build it with empty undo data (the
// apply fills it). Alternatives in declaration order.
using TrackEdit = std::variant<TrimStart, TrimEnd, Crop, RemovePoints, UpdateMetadata, ShiftTimestamps>;

// Applies the edit to the track and refills its undo data. Empty on success. Only a time shift
// can fail (see shift_track_times); then neither the track nor the edit has changed, as when an
// edit finds no memory, which it reports by throwing std::bad_alloc (so does revert_edit).
[[nodiscard]] std::optional<AppError> apply_edit(TrackEdit& edit, Track& track);

// Undoes the latest apply of the edit from its undo data, which stays as it is; an UpdateMetadata
// gets the value the field held just before the revert into `new_value` (a start time in its
// format_rfc3339 form), so that a redo sets it again. The track must be in the state that apply
// left it in. Empty on success; a failure (only a shift, and only if that precondition is broken)
// changes nothing.
[[nodiscard]] std::optional<AppError> revert_edit(TrackEdit& edit, Track& track);

// The one-line English text of the edit, e.g. "Trim start (3 points)", "Remove 2 points",
// "Edit start time", "Shift timestamps (-30s)". Counts come from the undo data of the last apply.
std::string describe_edit(const TrackEdit& edit);

// The undo/redo history of one track: entries oldest first and a cursor, the number of entries
// that are applied to the track (entries [0, cursor) are applied). No length limit; recording while
// entries are undone drops those entries. The history does not own the track: every call that
// changes the track takes it, and it must be the track whose edits the history holds.
class EditHistory {
 public:
  // Applies the edit and pushes it. On failure (a refused time shift) nothing changes, neither the
  // track nor the history, and the error is returned. These three either complete or, for want of
  // memory, throw std::bad_alloc with the track and the history as they were.
  [[nodiscard]] std::optional<AppError> record(Track& track, TrackEdit edit);
  // record(), moving the entries it drops (those undone) into `dropped` instead of freeing them,
  // so that take_back_record() can put the history back whole.
  [[nodiscard]] std::optional<AppError> record(Track& track, TrackEdit edit, std::vector<TrackEdit>& dropped);
  // Takes back the latest record(track, edit, dropped) that succeeded, with nothing changed
  // since: reverts and pops its entry and puts `dropped` back behind it, leaving the track and the
  // history as they were before it. For want of memory throws std::bad_alloc with nothing changed.
  void take_back_record(Track& track, std::vector<TrackEdit>& dropped);

  // Reverts the entry below the cursor and moves the cursor down. False, with nothing changed,
  // when there is nothing to undo.
  bool undo(Track& track);
  // Applies the entry at the cursor again and moves the cursor up. False, with nothing changed,
  // when there is nothing to redo (or, which a linear history never meets, the apply fails).
  bool redo(Track& track);

  bool can_undo() const { return cursor_ > 0; }
  bool can_redo() const { return cursor_ < entries_.size(); }
  // describe_edit of the entry that undo / redo would touch; empty when there is none.
  std::optional<std::string> undo_description() const;
  std::optional<std::string> redo_description() const;

  const std::vector<TrackEdit>& entries() const { return entries_; }
  std::size_t cursor() const { return cursor_; }

 private:
  std::vector<TrackEdit> entries_;
  std::size_t cursor_ = 0;
};

// history.record(track, edit): the name the editing commands use.
[[nodiscard]] std::optional<AppError> record_edit(Track& track, EditHistory& history, TrackEdit edit);

}  // namespace km
