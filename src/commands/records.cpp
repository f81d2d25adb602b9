#include "commands/records.h"

namespace km {
namespace {

template <typename T, typename Serialize>
std::string write_with(const T& value, Serialize serialize) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  serialize(value, writer);
  return json_text(buffer);
}

void write_texts(JsonWriter& w, const std::vector<std::string>& texts) {
  w.StartArray();
  for (const auto& t : texts) write_string(w, t);
  w.EndArray();
}

void write_points(JsonWriter& w, const std::vector<TrackPointData>& points) {
  std::string raw;
  append_track_point_data_json(raw, points);
  w.RawValue(raw.data(), raw.size(), rapidjson::kArrayType);
}

}  // namespace

UndoRedoState build_undo_redo_state(const EditHistory& history) {
  return UndoRedoState{history.can_undo(), history.can_redo(), history.undo_description(),
                       history.redo_description()};
}

EditResult build_edit_result(TrackDocument& document, const std::string& id) {
  return EditResult{document.summary(id), build_undo_redo_state(document.history)};
}

void serialize_undo_redo_state(const UndoRedoState& s, JsonWriter& w) {
  w.StartObject();
  w.Key("can_undo");
  w.Bool(s.can_undo);
  w.Key("can_redo");
  w.Bool(s.can_redo);
  w.Key("undo_description");
  write_optional_string(w, s.undo_description);
  w.Key("redo_description");
  write_optional_string(w, s.redo_description);
  w.EndObject();
}

void serialize_edit_result(const EditResult& r, JsonWriter& w) {
  w.StartObject();
  w.Key("summary");
  serialize_track_summary(r.summary, w);
  w.Key("undo_redo");
  serialize_undo_redo_state(r.undo_redo, w);
  w.EndObject();
}

void serialize_split_result(const SplitResult& r, JsonWriter& w) {
  w.StartObject();
  w.Key("part1");
  serialize_track_summary(r.part1, w);
  w.Key("part2");
  serialize_track_summary(r.part2, w);
  w.Key("original_id");
  write_string(w, r.original_id);
  w.EndObject();
}

void serialize_export_result(const ExportResult& r, JsonWriter& w) {
  w.StartObject();
  w.Key("path");
  write_string(w, r.path);
  w.Key("strava_warnings");
  write_texts(w, r.strava_warnings);
  w.EndObject();
}

void serialize_merge_result(const MergeResult& r, JsonWriter& w) {
  w.StartObject();
  w.Key("merged");
  serialize_track_summary(r.merged, w);
  w.Key("primary_id");
  write_string(w, r.primary_id);
  w.Key("secondary_id");
  write_string(w, r.secondary_id);
  w.EndObject();
}

void serialize_merge_preview_result(const MergePreviewResult& r, JsonWriter& w) {
  w.StartObject();
  w.Key("primary_points");
  write_points(w, r.primary_points);
  w.Key("secondary_points");
  write_points(w, r.secondary_points);
  w.Key("merged_points");
  write_points(w, r.merged_points);
  w.Key("merge_type");
  w.String(merge_type_name(r.merge_type));
  w.Key("overlap_ratio");
  write_double(w, r.overlap_ratio);
  w.Key("primary_channels");
  write_texts(w, r.primary_channels);
  w.Key("secondary_channels");
  write_texts(w, r.secondary_channels);
  w.Key("merged_channels");
  write_texts(w, r.merged_channels);
  w.EndObject();
}

std::string to_json(const UndoRedoState& v) { return write_with(v, serialize_undo_redo_state); }
std::string to_json(const EditResult& v) { return write_with(v, serialize_edit_result); }
std::string to_json(const SplitResult& v) { return write_with(v, serialize_split_result); }
std::string to_json(const ExportResult& v) { return write_with(v, serialize_export_result); }
std::string to_json(const MergeResult& v) { return write_with(v, serialize_merge_result); }
std::string to_json(const MergePreviewResult& v) { return write_with(v, serialize_merge_preview_result); }
std::string to_json(const TrackSummary& v) { return write_with(v, serialize_track_summary); }

std::string to_json(const std::vector<TrackSummary>& v) {
  return write_with(v, [](const std::vector<TrackSummary>& list, JsonWriter& w) {
    w.StartArray();
    for (const auto& s : list) serialize_track_summary(s, w);
    w.EndArray();
  });
}

std::string to_json(const std::vector<SpikeCandidate>& v) {
  return write_with(v, [](const std::vector<SpikeCandidate>& list, JsonWriter& w) {
    w.StartArray();
    for (const auto& c : list) serialize_spike_candidate(c, w);
    w.EndArray();
  });
}

}  // namespace km
