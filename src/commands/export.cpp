#include "commands/export.h"

#include "wire/record_json.h"
#include "commands/records.h"
#include "parser/track_format.h"
#include "storage/track_export.h"

namespace km {

std::vector<std::string> check_strava_compatibility(const Track& track) {
  std::vector<std::string> warnings;
  if (track.segments.empty()) {
    warnings.emplace_back(kNoSegmentsWarning);
    warnings.emplace_back(kNoPointsWarning);
  } else if (count_points(track) == 0) {
    warnings.emplace_back(kNoPointsWarning);
  }
  for (std::size_t s = 0; s < track.segments.size(); ++s) {
    const auto& points = track.segments[s].points;
    for (std::size_t p = 0; p < points.size(); ++p) {
      if (points[p].time) continue;
      warnings.push_back("Segment " + std::to_string(s + 1) + ", point " + std::to_string(p + 1) +
                         ": missing timestamp (Strava requires timestamps)");
    }
  }
  return warnings;
}

CommandReply run_export_file(const CommandContext& ctx, ArgReader& args) {
  const auto id = args.text("trackId");
  const auto output_path = args.text("outputPath");
  if (args.refused()) return refusal(args.refusal());

  ExportResult result{*output_path, {}};
  {
    // The track must not change while it is encoded and written, so the write is under the lock.
    auto state = ctx.lock();
    auto track = state->get_track(*id);
    if (!track) return error_reply(track.error());
    result.strava_warnings = check_strava_compatibility(**track);
    for (auto& w : format_losses(**track, *output_path)) result.strava_warnings.push_back(std::move(w));
    // The reply is made before the file is written, so that a written file is never answered
    // with an error for want of memory.
    std::string json = to_json(result);
    // Written whole or not at all (AtomicFileWriter): a failed write never replaces a good file.
    auto written = export_track_file(**track, *output_path);
    if (!written) return error_reply(written.error());
    return ok_reply(std::move(json));
  }
}

}  // namespace km
