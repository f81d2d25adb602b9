// Random requests through the real dispatcher, against a state that keeps a few small tracks
// open: argument reading and every state command with whatever values the bytes give. Every
// request must be answered exactly once with well-formed JSON; the file and settings commands
// are left out, so nothing touches the file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>

#include <rapidjson/document.h>

#include "commands/dispatcher.h"
#include "commands/shell_services.h"
#include "state/app_state.h"
#include "storage/json_store.h"

namespace {

class NoShell : public km::ShellServices {
 public:
  std::optional<std::string> pick_folder() override { return std::nullopt; }
  km::Result<std::string> app_data_dir() override { return km::AppError::io("none"); }
  km::Result<std::shared_ptr<km::JsonStore>> open_store(const std::string&) override {
    return km::AppError::io("none");
  }
};

constexpr const char* kCommands[] = {
    "list_files",      "close_file",       "get_track_data", "trim_track",          "crop_track",
    "split_track",     "detect_spikes",    "remove_points",  "update_metadata",     "shift_timestamps",
    "undo_edit",       "redo_edit",        "get_undo_redo_state", "undo_split",     "preview_merge",
    "merge_tracks",    "undo_merge",       "claim_analytics_launch", "self_updates_enabled"};

km::Track sample(int points, std::int64_t start) {
  km::Track t;
  t.metadata.name = "fuzz";
  km::TrackSegment s;
  for (int i = 0; i < points; ++i) {
    km::TrackPoint p;
    p.lat = 47 + i * 1e-4;
    p.lon = 8;
    p.time = km::TimeValue::from_unix(1714550400 + start + i);
    p.heart_rate = static_cast<std::uint16_t>(100 + i);
    s.points.push_back(p);
  }
  t.segments = {s, km::TrackSegment{}};
  return t;
}

struct World {
  km::AppState state;
  NoShell shell;
  std::atomic<bool> claimed{false};
  km::CommandDispatcher dispatcher{state, shell, km::DispatcherOptions{2, 1, &claimed, {}, 1, {}}};
};

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  World& w = world();
  {
    auto s = w.state.lock();
    if (s->tracks.size() < 3) {  // keep something to work on, and the state small
      s->add_track_record(km::TrackDocument{sample(12, 0), {}, {}});
      s->add_track_record(km::TrackDocument{sample(8, 5), {}, {}});
    }
    if (s->tracks.size() > 40) s->tracks.clear();
  }
  const char* name = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
  const std::string args(reinterpret_cast<const char*>(data + 1), size - 1);
  std::promise<km::CommandReply> promise;
  auto future = promise.get_future();
  std::atomic<int> calls{0};
  if (!w.dispatcher.dispatch_command(km::CommandRequest{name, args, [&](km::CommandReply r) {
                                                  if (calls++ == 0) promise.set_value(std::move(r));
                                                }})) {
    std::abort();
  }
  const km::CommandReply reply = future.get();
  rapidjson::Document doc;
  doc.Parse(reply.json.c_str(), reply.json.size());
  if (doc.HasParseError()) std::abort();
  if (!reply.ok && !doc.IsString() && !(doc.IsObject() && doc.MemberCount() == 1)) std::abort();
  if (reply.json.rfind("{\"EditError\":\"Internal error in ", 0) == 0) std::abort();  // an exception escaped
  if (calls.load() != 1) std::abort();
  return 0;
}
