// GPX export against its floor: the same compact bytes formatted with plain std::to_chars into
// one buffer, with no XML writer, no escaping and no optional-value checks.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>

#include "bench_support.h"
#include "parser/gpx/gpx_writer.h"

namespace {

// Formats a track by hand into one string and times that beside write_gpx. format_floor builds the
// document from the small append helpers, and both benchmarks take their input from activity(), so
// equal arguments mean equal tracks. The track is fetched before each timing loop, which keeps its
// generation out of the results.
void lit(std::string& b, const char* s) { b.append(s, std::strlen(s)); }
void num(std::string& b, double v, int prec) {
  char t[64];
  // No terminating null is written, so the returned end pointer sets the length; 12.34 at
  // precision 1 gives 12.3.
  auto r = std::to_chars(t, t + sizeof t, v, std::chars_format::fixed, prec);
  b.append(t, r.ptr);
}
void unum(std::string& b, unsigned v) {
  char t[16];
  auto r = std::to_chars(t, t + sizeof t, v);
  b.append(t, r.ptr);
}

std::string format_floor(const km::Track& track) {
  std::string b;
  // The fixed markup of a point takes 256 bytes, which leaves 74 for its nine values. While points
  // stay within 330 bytes the buffer never regrows; anyone adding an element should raise the
  // figure.
  b.reserve(km::count_points(track) * 330 + 1024);
  lit(b, R"(<?xml version="1.0" encoding="UTF-8"?><gpx version="1.1"><trk><name>Benchmark ride</name>)");
  for (const auto& seg : track.segments) {
    lit(b, "<trkseg>");
    for (const auto& p : seg.points) {
      lit(b, "<trkpt lat=\"");
      num(b, p.lat, 7);
      lit(b, "\" lon=\"");
      num(b, p.lon, 7);
      lit(b, "\"><ele>");
      // The optional fields are dereferenced unchecked, so every point must have all of them set.
      num(b, *p.elevation, 1);
      lit(b, "</ele><time>");
      km::append_whole_seconds_z(b, *p.time);
      lit(b, "</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>");
      unum(b, *p.heart_rate);
      lit(b, "</gpxtpx:hr><gpxtpx:cad>");
      unum(b, *p.cadence);
      lit(b, "</gpxtpx:cad><gpxtpx:atemp>");
      num(b, *p.temperature, 1);
      lit(b, "</gpxtpx:atemp><gpxtpx:speed>");
      num(b, *p.speed, 2);
      lit(b, "</gpxtpx:speed></gpxtpx:TrackPointExtension><power>");
      unum(b, *p.power);
      lit(b, "</power></extensions></trkpt>");
    }
    lit(b, "</trkseg>");
  }
  lit(b, "</trk></gpx>");
  return b;
}

const km::Track& activity(std::size_t n) {
  static std::size_t cached_n = 0;
  static km::Track cached;
  // Only the latest size is kept. Asking for another size overwrites the track in place, so a
  // reference from an earlier call then shows the new one.
  if (cached_n != n) {
    cached = km::bench::make_activity(n);
    cached_n = n;
  }
  return cached;
}

void BM_FormatFloor(benchmark::State& state) {
  const auto& t = activity(km::bench::points(static_cast<std::size_t>(state.range(0))));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The string is created and freed in each pass, so its allocation is timed too.
    std::string out = format_floor(t);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_WriteGpx(benchmark::State& state) {
  const auto& t = activity(km::bench::points(static_cast<std::size_t>(state.range(0))));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = km::write_gpx(t);
    bytes = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

BENCHMARK(BM_FormatFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGpx)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
