/*
 * Fills the small reply records from a document and its edit history, and takes the text of errors
 * and merge types from the schemas in records.h, so each spelling is stated in one place.
 */
#include "commands/records.h"

#include "wire/record_json.h"

namespace km {

UndoRedoState build_undo_redo_state(const EditHistory& history) {
  return UndoRedoState{history.can_undo(), history.can_redo(), history.undo_description(),
                       history.redo_description()};
}

EditResult build_edit_result(TrackDocument& document, const std::string& id) {
  return EditResult{document.summary(id), build_undo_redo_state(document.history)};
}

std::string app_error_to_json(const AppError& error) { return to_json(error); }

std::string_view merge_type_name(MergeType type) { return wire_variant(type).name; }

std::optional<MergeType> parse_merge_type(std::string_view text) { return wire_variant_named<MergeType>(text); }

}  // namespace km
