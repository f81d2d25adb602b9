// GPX import benchmarks.
//
//   gpx_reader_bench [benchmark flags]   read_gpx over in-memory documents of 100k and 1M points,
//                                        and file read + read_gpx over $KM_BENCH_DATA/p*.gpx
//                                        (default build/bench-data) when such files exist
//   gpx_reader_bench --import FILE       one import (file read + read_gpx) and one line of
//                                        key=value figures: points, file and model bytes, peak
//                                        RSS, seconds; for whole-process comparisons
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "parser/gpx/gpx_reader.h"
#include "storage/atomic_file.h"

namespace km::bench {
namespace {

// Times read_gpx in two ways: repeatedly under the benchmark library, or once in a process of its
// own. BM_ReadGpx parses text that indented_gpx lays out from a generated activity, while
// BM_ImportGpxFile and import_once read a file from disk and pass its content on. main chooses the
// route: --import never starts the library, and otherwise the file benchmarks are registered after
// the library is initialized and before it runs. A failed read or parse ends that run with its
// message and no figures.
void append_number(std::string& out, double v, int decimals) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
  out.append(buf, end);
}

// Sixteen characters are enough for the ten digits of the largest 32-bit value.
void append_number(std::string& out, unsigned v) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// An indented GPX 1.1 document of the activity, laid out as device exports are: one element a
// line, TrackPointExtension v2 channels and an unprefixed power element.
std::string indented_gpx(const Track& track) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
      "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n"
      "  <metadata>\n    <time>2024-05-01T06:00:00Z</time>\n  </metadata>\n"
      "  <trk>\n    <name>Benchmark ride</name>\n    <type>cycling</type>\n";
  for (const auto& segment : track.segments) {
    out += "    <trkseg>\n";
    for (const auto& p : segment.points) {
      out += "      <trkpt lat=\"";
      // Seven decimals keep about a centimetre of latitude; 47.5 is written as 47.5000000.
      append_number(out, p.lat, 7);
      out += "\" lon=\"";
      append_number(out, p.lon, 7);
      out += "\">\n        <ele>";
      append_number(out, p.elevation.value_or(0), 1);
      out += "</ele>\n        <time>";
      // The time has no fallback, so every point must carry one; the optional channels around it
      // are written as 0 when absent, which gives each point the same elements.
      append_whole_seconds_z(out, p.time.value());
      out += "</time>\n        <extensions>\n          <gpxtpx:TrackPointExtension>\n            <gpxtpx:atemp>";
      append_number(out, p.temperature.value_or(0), 1);
      out += "</gpxtpx:atemp>\n            <gpxtpx:hr>";
      append_number(out, p.heart_rate.value_or(0));
      out += "</gpxtpx:hr>\n            <gpxtpx:cad>";
      append_number(out, p.cadence.value_or(0));
      out += "</gpxtpx:cad>\n            <gpxtpx:speed>";
      append_number(out, p.speed.value_or(0), 2);
      out += "</gpxtpx:speed>\n          </gpxtpx:TrackPointExtension>\n          <power>";
      append_number(out, p.power.value_or(0));
      out += "</power>\n        </extensions>\n      </trkpt>\n";
    }
    out += "    </trkseg>\n";
  }
  out += "  </trk>\n</gpx>\n";
  return out;
}

// Heap bytes and the Track itself, as the model holds them (capacities, not sizes).
std::size_t model_bytes(const Track& t) {
  std::size_t bytes = sizeof(Track) + t.segments.capacity() * sizeof(TrackSegment);
  // The TrackSegment objects were counted above, so only their point buffers are added. A buffer
  // with room for 128 points counts as 128 even if 100 are in use.
  for (const auto& s : t.segments) bytes += s.points.capacity() * sizeof(TrackPoint);
  return bytes;
}

std::size_t point_count(const Track& t) {
  std::size_t n = 0;
  for (const auto& s : t.segments) n += s.points.size();
  return n;
}

void BM_ReadGpx(benchmark::State& state) {
  // The call is qualified because the new variable already hides the function's name in its own
  // initializer. The rates below divide by this result, not by the requested argument.
  const auto points = km::bench::points(static_cast<std::size_t>(state.range(0)));
  // The text is built before the loop, so the timing holds parsing but no formatting.
  const std::string doc = indented_gpx(make_activity(points));
  std::size_t model = 0;
  for (auto _ : state) {
    // The track is destroyed at the end of each pass, so freeing the model is part of the measured
    // time.
    auto track = read_gpx(doc);
    if (!track.ok()) {
      // SkipWithError does not leave the loop by itself, hence the return.
      state.SkipWithError(track.error().message().c_str());
      return;
    }
    model = model_bytes(*track);
    benchmark::DoNotOptimize(track);
  }
  // The library expects totals over all iterations: 10 passes over 50 MB are reported as 500 MB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
  state.counters["model_B_per_point"] = static_cast<double>(model) / static_cast<double>(points);
}
BENCHMARK(BM_ReadGpx)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ImportGpxFile(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  std::size_t points = 0;
  for (auto _ : state) {
    // Reading inside the loop makes each iteration a whole import, disk read included.
    auto content = read_whole_file(path);
    if (!content.ok()) {
      state.SkipWithError(content.error().message().c_str());
      return;
    }
    auto track = read_gpx(*content);
    if (!track.ok()) {
      state.SkipWithError(track.error().message().c_str());
      return;
    }
    // The sizes are known only after a successful import, so they are carried out of the loop for
    // the totals below.
    bytes = content->size();
    points = point_count(*track);
    benchmark::DoNotOptimize(track);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
}

void register_file_benchmarks() {
  const char* dir = std::getenv("KM_BENCH_DATA");
  // A relative path is resolved against the working directory.
  const std::filesystem::path data = dir ? dir : "build/bench-data";
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code, a directory that cannot be opened yields an empty range instead of an
  // exception, so the in-memory benchmarks still run.
  for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
    const auto name = entry.path().filename().string();
    // The match is case-sensitive: p100.gpx is taken, ride.gpx and p100.GPX are not.
    if (name.starts_with("p") && entry.path().extension() == ".gpx") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting by size runs the smallest files first.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) < std::filesystem::file_size(b);
  });
  for (const auto& f : files) {
    // The path goes in as a string of its own, because the benchmark runs after this function has
    // returned and its list is gone.
    benchmark::RegisterBenchmark(("BM_ImportGpxFile/" + f.filename().string()).c_str(), BM_ImportGpxFile, f.string())
        ->Unit(benchmark::kMillisecond);
  }
}

// The counter runs from the start of the process, so the cost of one step is the difference
// between two readings.
long minor_faults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void append_field(std::string& line, const char* key, std::size_t value) {
  char buf[32];
  // The separator goes before every field but the first, so two calls give "points=1000
  // file_bytes=52000" with no trailing space.
  line += line.empty() ? "" : " ";
  line += key;
  line += '=';
  line.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void append_field(std::string& line, const char* key, double seconds) {
  char buf[32];
  line += line.empty() ? "" : " ";
  line += key;
  line += '=';
  // Three decimals give milliseconds: 1.23456 becomes 1.235.
  line.append(buf, std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 3).ptr);
}

int import_once(const std::string& path) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto content = read_whole_file(path);
  if (!content.ok()) {
    std::fprintf(stderr, "%s\n", content.error().message().c_str());
    return 1;
  }
  const auto read_done = Clock::now();
  const long read_faults = minor_faults();
  auto track = read_gpx(*content);
  // Taken before the result is checked or any field is formatted, so neither counts as parsing
  // time.
  const auto parse_done = Clock::now();
  if (!track.ok()) {
    // Errors go to stderr, which leaves stdout to the line of figures.
    std::fprintf(stderr, "%s\n", track.error().message().c_str());
    return 1;
  }
  std::string line;
  append_field(line, "points", point_count(*track));
  append_field(line, "file_bytes", content->size());
  append_field(line, "model_bytes", model_bytes(*track));
  append_field(line, "point_bytes", sizeof(TrackPoint));
  // The file's text is still held while the model is built, so the peak covers both together.
  append_field(line, "peak_rss_bytes", peak_rss_bytes());
  append_field(line, "read_s", std::chrono::duration<double>(read_done - start).count());
  append_field(line, "parse_s", std::chrono::duration<double>(parse_done - read_done).count());
  // The cast is needed: a long converts equally well to size_t and to double, which would make the
  // overload ambiguous. This figure includes the faults of process start-up.
  append_field(line, "read_faults", static_cast<std::size_t>(read_faults));
  // With 2000 faults before parsing and 12000 now, this prints 10000.
  append_field(line, "parse_faults", static_cast<std::size_t>(minor_faults() - read_faults));
  std::puts(line.c_str());
  return 0;
}

}  // namespace
}  // namespace km::bench

int main(int argc, char** argv) {
  // Running before any benchmark keeps their memory out of the peak figure. Without a file name
  // the argument count is 2, and control goes on to the library.
  if (argc == 3 && std::string_view(argv[1]) == "--import") return km::bench::import_once(argv[2]);
  benchmark::Initialize(&argc, argv);
  km::bench::register_file_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
