/*
 * Applies, reverts and describes edits by dispatching on the variant's alternative, and keeps them
 * in a linear history. The cursor splits `entries_` into applied entries below it and undone ones
 * from it upward; undo and redo only move it, while record cuts off the undone part and appends.
 * Each entry carries the data its own revert needs, so entries must be undone from newest to
 * oldest.
 */
#include "editing/edit_history.h"

#include <charconv>
#include <type_traits>
#include <utility>

namespace km {
namespace {

// record() has already changed the track when it moves the edit in, so a move that threw would
// leave an applied edit without an entry.
static_assert(std::is_nothrow_move_constructible_v<TrackEdit>, "a recorded edit moves into the history without failing");

// Merges several lambdas into one callable, so that std::visit picks one by the alternative's
// type. An alternative that no lambda accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

template <typename Count>
std::string with_count(const char* before, Count count, const char* after) {
  // Enough for any 64-bit count, which needs at most 20 characters with its sign. A negative count
  // keeps its minus, as in "Shift timestamps (-30s)".
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, count).ptr;
  std::string text(before);
  text.append(buffer, end);
  text.append(after);
  return text;
}

}  // namespace

std::optional<AppError> apply_edit(TrackEdit& edit, Track& track) {
  // std::visit needs the same return type from every lambda, so those that cannot report an error
  // still spell out the optional.
  return std::visit(Overloaded{
                        [&](TrimStart& e) -> std::optional<AppError> { apply_trim_start(track, e); return std::nullopt; },
                        [&](TrimEnd& e) -> std::optional<AppError> { apply_trim_end(track, e); return std::nullopt; },
                        [&](Crop& e) -> std::optional<AppError> { apply_crop(track, e); return std::nullopt; },
                        [&](RemovePoints& e) -> std::optional<AppError> { apply_remove_points(track, e); return std::nullopt; },
                        [&](UpdateMetadata& e) -> std::optional<AppError> {
                          swap_metadata_field(track, e.field, e.old_value, e.new_value);
                          return std::nullopt;
                        },
                        [&](ShiftTimestamps& e) { return shift_track_times(track, e.offset_seconds); },
                    },
                    edit);
}

std::optional<AppError> revert_edit(TrackEdit& edit, Track& track) {
  return std::visit(
      Overloaded{
          [&](const TrimStart& e) -> std::optional<AppError> { revert_trim_start(track, e); return std::nullopt; },
          [&](const TrimEnd& e) -> std::optional<AppError> { revert_trim_end(track, e); return std::nullopt; },
          [&](const Crop& e) -> std::optional<AppError> { revert_crop(track, e); return std::nullopt; },
          [&](const RemovePoints& e) -> std::optional<AppError> { revert_remove_points(track, e); return std::nullopt; },
          [&](UpdateMetadata& e) -> std::optional<AppError> {
            // The last two arguments are exchanged compared with apply_edit: here `old_value` is
            // what goes into the track and `new_value` receives what was there.
            swap_metadata_field(track, e.field, e.new_value, e.old_value);
            return std::nullopt;
          },
          [&](const ShiftTimestamps& e) {
            // Within kMaxShiftSeconds, so the negation cannot overflow.
            if (e.offset_seconds > kMaxShiftSeconds || e.offset_seconds < -kMaxShiftSeconds)
              return shift_track_times(track, e.offset_seconds);
            return shift_track_times(track, -e.offset_seconds);
          },
      },
      edit);
}

std::string describe_edit(const TrackEdit& edit) {
  return std::visit(Overloaded{
                        [](const TrimStart& e) { return with_count("Trim start (", e.removed.size(), " points)"); },
                        [](const TrimEnd& e) { return with_count("Trim end (", e.removed.size(), " points)"); },
                        [](const Crop& e) { return with_count("Crop (", e.removed.size(), " points)"); },
                        [](const RemovePoints& e) { return with_count("Remove ", e.removed_at.size(), " points"); },
                        [](const UpdateMetadata& e) -> std::string {
                          switch (e.field) {
                            case MetadataField::Name: return "Edit name";
                            case MetadataField::ActivityType: return "Edit activity type";
                            case MetadataField::Description: return "Edit description";
                            case MetadataField::StartTime: return "Edit start time";
                          }
                          return "Edit metadata";
                        },
                        [](const ShiftTimestamps& e) { return with_count("Shift timestamps (", e.offset_seconds, "s)"); },
                    },
                    edit);
}

std::optional<AppError> EditHistory::record(Track& track, TrackEdit edit) {
  // Nobody wants the dropped entries here, so they are freed when this vector goes out of scope.
  std::vector<TrackEdit> dropped;
  return record(track, std::move(edit), dropped);
}

std::optional<AppError> EditHistory::record(Track& track, TrackEdit edit, std::vector<TrackEdit>& dropped) {
  // Room for the entry and for the dropped ones first: once the edit is applied, nothing fails.
  entries_.reserve(cursor_ + 1);
  // With 5 entries and the cursor at 3, this makes room for 2 more. Entries 3 and 4 then move out,
  // the edit becomes entry 3, and the cursor ends at 4.
  dropped.reserve(dropped.size() + (entries_.size() - cursor_));
  // An error returns before any entry has moved, so the undone edits can still be redone.
  if (auto error = apply_edit(edit, track)) return error;
  for (std::size_t i = cursor_; i < entries_.size(); ++i) dropped.push_back(std::move(entries_[i]));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(cursor_), entries_.end());
  entries_.push_back(std::move(edit));
  cursor_ = entries_.size();
  return std::nullopt;
}

void EditHistory::take_back_record(Track& track, std::vector<TrackEdit>& dropped) {
  // Right after a successful record the cursor stands at the end; in any other position there is
  // no such record to take back.
  if (cursor_ == 0 || cursor_ != entries_.size()) return;
  // The entry goes, so a text it replaced moves back instead of being copied: taking back a new
  // name needs no memory.
  auto* renamed = std::get_if<UpdateMetadata>(&entries_.back());
  // revert_edit runs only if the text was not moved back. Should it report an error, the entry
  // stays in place.
  if (!(renamed && move_into_metadata_text(track, renamed->field, renamed->old_value)) &&
      revert_edit(entries_.back(), track))
    return;
  // The entries held the dropped ones before, so they fit without growing.
  entries_.pop_back();
  // Set before the dropped entries return, so that they lie above the cursor and count as undone
  // again.
  cursor_ = entries_.size();
  for (auto& entry : dropped) entries_.push_back(std::move(entry));
  dropped.clear();
}

bool EditHistory::undo(Track& track) {
  if (!can_undo()) return false;
  // The cursor moves only after the revert has succeeded, so it still matches the track after a
  // failure.
  if (revert_edit(entries_[cursor_ - 1], track)) return false;
  --cursor_;
  return true;
}

bool EditHistory::redo(Track& track) {
  if (!can_redo()) return false;
  // Applying again also refills the entry's undo data, ready for the next undo.
  if (apply_edit(entries_[cursor_], track)) return false;
  ++cursor_;
  return true;
}

std::optional<std::string> EditHistory::undo_description() const {
  if (!can_undo()) return std::nullopt;
  return describe_edit(entries_[cursor_ - 1]);
}

std::optional<std::string> EditHistory::redo_description() const {
  if (!can_redo()) return std::nullopt;
  // An undone entry still has its count, because revert leaves the removed points in the edit.
  return describe_edit(entries_[cursor_]);
}

std::optional<AppError> record_edit(Track& track, EditHistory& history, TrackEdit edit) {
  return history.record(track, std::move(edit));
}

}  // namespace km
