// Command benchmarks, through the real dispatcher.
//
//   commands_bench [benchmark flags]
//
// get_track_data of a 1M-point track (the reply's JSON rate, and Node's JSON.parse of the same
// reply, measured in this run), import_file of a 1M-point GPX file against read_gpx of the same
// bytes, and the lock time of list_files over 20 open tracks of 100,000 points. After the runs,
// each figure is printed beside its target.
#include <benchmark/benchmark.h>

#include <charconv>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/dispatcher.h"
#include "commands/files.h"
#include "commands/point_json.h"
#include "commands/shell_services.h"
#include "parser/gpx/gpx_reader.h"
#include "parser/gpx/gpx_writer.h"
#include "state/app_state.h"
#include "storage/atomic_file.h"
#include "storage/json_store.h"

namespace km::bench {
namespace {

// The sizes are scaled by points(): in smoke mode this is 1,000 points, and each listed track has
// 100.
const std::size_t kBigTrack = points(1000000);
constexpr std::size_t kListedTracks = 20;
const std::size_t kListedPoints = points(100000);

// Lets a dispatcher be built without a desktop shell: no folder is ever picked, and asking for a
// data directory or a store gives an I/O error.
class NoShell : public ShellServices {
 public:
  std::optional<std::string> pick_folder() override { return std::nullopt; }
  Result<std::string> app_data_dir() override { return AppError::io("none"); }
  Result<std::shared_ptr<JsonStore>> open_store(const std::string&) override { return AppError::io("none"); }
};

// Seconds per iteration of each benchmark's last run, for the figures at the end.
std::map<std::string, double>& figures() {
  // The keys are set by the benchmarks and read by print_figures. A missing key means that the
  // benchmark did not get as far as its figure. The value under reply_bytes is a size, not a time.
  static std::map<std::string, double> f;
  return f;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string temp_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "km-commands-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards. The
    // static makes every caller share one directory, which main removes at the end.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

// Turns the dispatcher's callback into a blocking call. The promise lives in this frame and the
// callback refers to it, so the function has to wait in get(); a command that never replied would
// hang the benchmark here.
CommandReply call(CommandDispatcher& d, const std::string& name, const std::string& args) {
  std::promise<CommandReply> promise;
  auto future = promise.get_future();
  d.dispatch_command(CommandRequest{name, args, [&promise](CommandReply r) { promise.set_value(std::move(r)); }});
  return future.get();
}

// One open big track, shared by the benchmarks that need its reply. Members are destroyed in
// reverse order, so the dispatcher goes before the state and the shell it was built on.
struct BigTrackState {
  AppState state;
  NoShell shell;
  std::unique_ptr<CommandDispatcher> dispatcher;
  std::string reply;  // the get_track_data reply, for Node

  BigTrackState() {
    dispatcher = std::make_unique<CommandDispatcher>(state, shell);
    // This is the only track added to this state, and the commands below name it track_1.
    state.lock()->add_track_record(TrackDocument{make_activity(kBigTrack), {}, {}});
  }
};

BigTrackState& big() {
  // Built on first use, so a filtered run that needs no big track does not pay for it.
  static BigTrackState s;
  return s;
}

void BM_GetTrackData(benchmark::State& st) {
  // Fetched before the clock starts, so that building the track is not counted.
  auto& b = big();
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    CommandReply r = call(*b.dispatcher, "get_track_data", R"({"trackId":"track_1"})");
    if (!r.ok) st.SkipWithError("get_track_data failed");
    bytes = json_size(r);
    // Only the first reply is kept; later iterations find it filled and skip the copy.
    if (b.reply.empty()) b.reply = whole_json(r);
  }
  // The library may call this function several times with growing iteration counts until the
  // minimum time is reached. Each call overwrites the figure, so the longest and last run is the
  // one printed.
  figures()["get_track_data"] = seconds_since(start) / static_cast<double>(st.iterations());
  figures()["reply_bytes"] = static_cast<double>(bytes);
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
}
BENCHMARK(BM_GetTrackData)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The JSON writer alone, over records already built.
void BM_WriteTrackPointJson(benchmark::State& st) {
  // The conversion to records stays outside the loop, so the figure covers serialisation only.
  const auto points = to_track_point_data(make_activity(kBigTrack));
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    std::string json = track_point_data_to_json(points);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  figures()["writer"] = seconds_since(start) / static_cast<double>(st.iterations());
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
}
BENCHMARK(BM_WriteTrackPointJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Node's JSON.parse of the very reply that get_track_data gave: the median of several parses in
// one node process, reported as manual time.
void BM_NodeJsonParse(benchmark::State& st) {
  auto& b = big();
  if (b.reply.empty()) b.reply = call(*b.dispatcher, "get_track_data", R"({"trackId":"track_1"})").json;
  const std::string file = temp_dir() + "/reply.json";
  if (!write_file_atomically(file, b.reply)) {
    st.SkipWithError("cannot write the reply file");
    return;
  }
  // The file is read once, outside the timed part. Each of seven parses is timed in nanoseconds,
  // and after a numeric sort t[3] is the median. An array of the wrong length ends node with
  // status 3, so a wrong reply cannot pass as a fast one. The script uses only single quotes
  // because the shell command wraps it in double ones.
  const std::string script =
      "const fs=require('fs');const s=fs.readFileSync(process.argv[1],'utf8');const t=[];"
      "for(let i=0;i<7;i++){const a=process.hrtime.bigint();const v=JSON.parse(s);"
      "if(v.length!==" + std::to_string(kBigTrack) + ")process.exit(3);"
      "t.push(Number(process.hrtime.bigint()-a));}t.sort((x,y)=>x-y);console.log(t[3]);";
  const std::string command = "node -e \"" + script + "\" " + file;
  for (auto _ : st) {
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
      st.SkipWithError("node did not start");
      return;
    }
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    // popen starts a shell, so a missing node does not show as a null pointer but as a nonzero
    // status here, like the script's own exit 3.
    const int status = ::pclose(p);
    if (!got || status != 0) {
      st.SkipWithError("node failed");
      return;
    }
    std::uint64_t nanos = 0;
    // from_chars stops at the first character that is not a digit, so the newline that console.log
    // adds does no harm.
    std::from_chars(line, line + std::strlen(line), nanos);
    const double seconds = static_cast<double>(nanos) * 1e-9;
    // With UseManualTime the library reports this value, so starting node and reading the file are
    // left out.
    st.SetIterationTime(seconds);
    figures()["node_parse"] = seconds;
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(b.reply.size() * st.iterations()));
}
// One iteration is enough because the script already takes the median of seven parses.
BENCHMARK(BM_NodeJsonParse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const std::string& big_gpx() {
  // Generated once and kept, so read_gpx and the imported file get exactly the same bytes. There
  // is no benchmark state to report a failure to here, hence the abort.
  static const std::string bytes = [] {
    auto gpx = write_gpx(make_activity(kBigTrack));
    if (!gpx) std::abort();
    return std::move(*gpx);
  }();
  return bytes;
}

// read_gpx of the bytes in memory, then the whole import command over the same bytes in a file
// (file read, parse, summary, storing under the lock, reply), in turns, so that both see the
// same machine. The figures are the fastest of each, which a busy machine disturbs least; the
// benchmark's own time is the import's mean.
void BM_ImportFile(benchmark::State& st) {
  const std::string file = temp_dir() + "/ride.gpx";
  if (!write_file_atomically(file, big_gpx())) {
    st.SkipWithError("cannot write the GPX file");
    return;
  }
  AppState state;
  NoShell shell;
  CommandDispatcher dispatcher(state, shell);
  const std::string args = "{\"path\":\"" + file + "\"}";
  // Larger than any real measurement, so the first iteration always replaces it.
  double import_best = 1e9;
  double read_best = 1e9;
  for (auto _ : st) {
    // The direct read_gpx is timed by its own clock only; pausing keeps it out of the benchmark's
    // reported time.
    st.PauseTiming();
    {
      // The enclosing braces free the parsed track before timing resumes, so the import neither
      // runs beside that memory nor pays for releasing it.
      const auto start = std::chrono::steady_clock::now();
      auto track = read_gpx(big_gpx());
      read_best = std::min(read_best, seconds_since(start));
      if (!track) st.SkipWithError("read_gpx failed");
    }
    st.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    CommandReply r = call(dispatcher, "import_file", args);
    import_best = std::min(import_best, seconds_since(start));
    if (!r.ok) st.SkipWithError("import_file failed");
    st.PauseTiming();
    // The import just done took the id before next_id: when next_id is 8, track_7 is closed.
    // Closing after each import keeps the imported tracks from piling up in memory over the
    // iterations.
    const std::uint64_t last = state.lock()->next_id - 1;  // the guard must be gone before the call
    call(dispatcher, "close_file", R"({"trackId":"track_)" + std::to_string(last) + "\"}");
    st.ResumeTiming();
  }
  figures()["import_file"] = import_best;
  figures()["read_gpx"] = read_best;
  st.counters["import_best_ms"] = import_best * 1e3;
  st.counters["read_gpx_best_ms"] = read_best * 1e3;
  st.SetBytesProcessed(static_cast<std::int64_t>(big_gpx().size() * st.iterations()));
}
// A fixed count gives eight pairs of runs, so each printed figure is the best of eight.
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond)->Iterations(8);

// Twenty open tracks for the list_files benchmarks, each with its summary cached beforehand.
struct ListedState {
  AppState state;
  NoShell shell;
  std::unique_ptr<CommandDispatcher> dispatcher;

  ListedState() {
    dispatcher = std::make_unique<CommandDispatcher>(state, shell);
    for (std::size_t i = 0; i < kListedTracks; ++i) {
      // A different seed for each track gives twenty different rides rather than copies of one.
      TrackDocument doc{make_activity(kListedPoints, i + 1), {}, {}};
      doc.summary_cache = build_track_summary(doc.track, std::string());  // as import_file leaves it
      state.lock()->add_track_record(std::move(doc));
    }
  }
};

ListedState& listed() {
  static ListedState s;
  return s;
}

// What list_files does while it holds the lock.
void BM_ListFilesLockTime(benchmark::State& st) {
  auto& l = listed();
  double total = 0;
  for (auto _ : st) {
    // The lock is taken before the clock starts, so waiting for it is not counted. The guard is
    // released at the end of each iteration, after the elapsed time has been added.
    auto guard = l.state.lock();
    const auto start = std::chrono::steady_clock::now();
    auto summaries = collect_track_summaries(guard->tracks);
    total += seconds_since(start);
    benchmark::DoNotOptimize(summaries.data());
  }
  // The figure comes from the summed inner times; the time the library prints for this benchmark
  // also includes taking and releasing the lock.
  figures()["list_lock"] = total / static_cast<double>(st.iterations());
}
BENCHMARK(BM_ListFilesLockTime)->Unit(benchmark::kMicrosecond);

// The whole round trip of the command, dispatch and reply included, to set beside the lock time
// alone.
void BM_ListFilesCommand(benchmark::State& st) {
  auto& l = listed();
  for (auto _ : st) {
    CommandReply r = call(*l.dispatcher, "list_files", "{}");
    benchmark::DoNotOptimize(r.json.data());
  }
}
BENCHMARK(BM_ListFilesCommand)->Unit(benchmark::kMicrosecond);

void print_figures() {
  auto& f = figures();
  // Tested with count because operator[] would insert a zero for a missing key, which would then
  // be printed or divided by.
  const auto has = [&](const char* k) { return f.count(k) != 0; };
  std::printf("\n==== command figures beside their targets\n");
  if (has("get_track_data")) {
    // Decimal megabytes per second: a reply of 150,000,000 bytes in 0.25 s gives 600 MB/s, above
    // the target of 300.
    const double mbs = f["reply_bytes"] / f["get_track_data"] / 1e6;
    std::printf("get_track_data 1M: %.0f MB/s of JSON (%.0f MB in %.1f ms)   target >= 300 MB/s  %s\n", mbs,
                f["reply_bytes"] / 1e6, f["get_track_data"] * 1e3, mbs >= 300 ? "ok" : "UNDER");
  }
  if (has("writer")) {
    std::printf("  JSON writer alone: %.0f MB/s (%.1f ms)\n", f["reply_bytes"] / f["writer"] / 1e6, f["writer"] * 1e3);
  }
  if (has("get_track_data") && has("node_parse")) {
    // Both times come from this run on the same machine, so the ratio says more than either alone:
    // 100 ms against 400 ms gives 0.25x, within the target.
    const double ratio = f["get_track_data"] / f["node_parse"];
    std::printf("get_track_data 1M vs node JSON.parse of its reply (%.1f ms): %.2fx   target <= 0.40x  %s\n",
                f["node_parse"] * 1e3, ratio, ratio <= 0.4 ? "ok" : "OVER");
  }
  if (has("import_file") && has("read_gpx")) {
    // What the command adds to the bare parse: 1,150 ms against 1,000 ms is 1.15x, so 15% goes to
    // reading the file, the summary, storing and the reply.
    const double ratio = f["import_file"] / f["read_gpx"];
    std::printf("import_file 1M GPX (%.0f ms) vs read_gpx (%.0f ms): %.2fx   target <= 1.20x  %s\n",
                f["import_file"] * 1e3, f["read_gpx"] * 1e3, ratio, ratio <= 1.2 ? "ok" : "OVER");
  }
  if (has("list_lock")) {
    // The figure is in seconds, so the limit of 1 ms is written 1e-3.
    std::printf("list_files 20 x 100k lock time: %.4f ms   target < 1 ms  %s\n", f["list_lock"] * 1e3,
                f["list_lock"] < 1e-3 ? "ok" : "OVER");
  }
}

}  // namespace
}  // namespace km::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows; whatever is left is a mistake and stops
  // the run before any data is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  km::bench::print_figures();
  std::error_code ec;
  // If no benchmark asked for the directory, this call creates it and removes it again. With the
  // error code, a failed removal does not throw and the exit status stays 0.
  std::filesystem::remove_all(km::bench::temp_dir(), ec);
  return 0;
}
