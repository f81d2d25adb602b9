/*
 * Implements the open tracks' bookkeeping: numbered ids, lookups that report a missing track as an
 * error, and summaries computed once and then copied. The functions take no lock themselves.
 */
#include "state/app_state.h"

#include <charconv>

namespace km {

TrackSummary TrackDocument::summary(const std::string& id) {
  if (!summary_cache) summary_cache = build_track_summary(track, std::string());
  TrackSummary out = *summary_cache;
  // Only the copy gets the id, so the cached summary stays independent of it.
  out.id = id;
  return out;
}

std::string AppStateData::make_id() {
  // A 64-bit number has at most 20 digits, so the conversion always fits.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, next_id).ptr;
  std::string id(kTrackIdPrefix);
  id.append(digits, end);
  // With next_id at 7, "track_7" is returned and 8 remains.
  ++next_id;
  return id;
}

std::string AppStateData::add_track_record(TrackDocument document) {
  tracks.reserve(tracks.size() + 1);  // the only step that may fail comes before the id is taken
  std::string id = make_id();
  tracks.insert_or_assign(id, std::move(document));
  return id;
}

Result<TrackDocument*> AppStateData::get_document(const std::string& id) {
  auto it = tracks.find(id);
  if (it == tracks.end()) return AppError::track_not_found(id);
  return &it->second;
}

Result<const Track*> AppStateData::get_track(const std::string& id) const {
  auto it = tracks.find(id);
  if (it == tracks.end()) return AppError::track_not_found(id);
  return &it->second.track;
}

AppStateData::TrackNode AppStateData::remove_track(const std::string& id) { return tracks.extract(id); }

}  // namespace km
