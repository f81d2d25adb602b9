#include "commands/records.h"

namespace km {

std::string wire_site(const std::source_location& where) {
  // The folder and the file: the same whichever checkout and include path the build used.
  const std::string_view file = where.file_name();
  std::size_t cut = file.rfind('/');
  if (cut != std::string_view::npos && cut > 0) cut = file.rfind('/', cut - 1);
  std::string out(cut == std::string_view::npos ? file : file.substr(cut + 1));
  out += ':';
  out += std::to_string(where.line());
  out += ':';
  out += std::to_string(where.column());
  return out;
}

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

void append_track_point_data_json(std::string& out, const std::vector<TrackPointData>& points) {
  append_json_list(out, points);
}

std::string track_point_data_to_json(const std::vector<TrackPointData>& points) { return to_json(points); }

}  // namespace km
