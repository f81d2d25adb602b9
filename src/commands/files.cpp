#include "commands/files.h"

#include "commands/point_json.h"
#include "wire/record_json.h"
#include "commands/records.h"
#include "storage/track_import.h"

namespace km {

std::vector<TrackSummary> collect_track_summaries(std::unordered_map<std::string, TrackDocument>& tracks) {
  std::vector<TrackSummary> out;
  out.reserve(tracks.size());
  for (auto& [id, document] : tracks) out.push_back(document.summary(id));
  return out;
}

CommandReply run_import_file(const CommandContext& ctx, ArgReader& args) {
  const auto path = args.text("path");
  if (args.refused()) return refusal(args.refusal());

  // Reading, parsing and summarising need no state, so they run before the lock.
  TrackDocument document;
  {
    auto track = import_track_file(*path);
    if (!track) return error_reply(track.error());
    document.track = std::move(*track);
  }
  document.summary_cache = build_track_summary(document.track, std::string());

  auto state = ctx.lock();
  // The reply and the map's node are made first, so that adding the track cannot fail: a reply
  // that finds no memory leaves the track out and its id unused.
  IdsTaken ids(*state);
  std::string id = state->make_id();
  std::string json = to_json(document.summary(id));
  std::unordered_map<std::string, TrackDocument> staging;
  staging.emplace(id, std::move(document));
  state->tracks.reserve(state->tracks.size() + 1);
  state->tracks.insert(staging.extract(id));
  ids.keep();
  return ok_reply(std::move(json));
}

CommandReply run_list_files(const CommandContext& ctx, ArgReader&) {
  std::vector<TrackSummary> summaries;
  {
    auto state = ctx.lock();
    summaries = collect_track_summaries(state->tracks);
  }
  return ok_reply(to_json(summaries));
}

CommandReply run_close_file(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  if (args.refused()) return refusal(args.refusal());
  AppStateData::TrackNode closed;
  {
    auto state = ctx.lock();
    closed = state->remove_track(*id);
  }
  closed = {};  // a large track is freed after the lock
  return ok_reply("null");
}

CommandReply run_get_track_data(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  if (args.refused()) return refusal(args.refusal());
  std::vector<std::string> json;
  {
    // Written straight from the track, under the lock: a copy of the points first would take
    // as long as the writing, in fresh memory.
    auto state = ctx.lock();
    auto track = state->get_track(*id);
    if (!track) return error_reply(track.error());
    if (ctx.stream != nullptr) {
      stream_track_points(**track, *ctx.stream);
      return streamed_reply();
    }
    json = track_points_json(**track);
  }
  return ok_reply(std::move(json));
}

}  // namespace km
