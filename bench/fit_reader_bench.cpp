// FIT import: a realistic 1M-record activity (written by bench/gen_fit.py at run time), a
// hostile file of wide messages whose memory must not grow with the file, and a file whose
// records alternate between usable and unusable positions against a plain one of as many.
//
// The activity file is KM_FIT_BENCH_FILE when set; otherwise <build>/bench-data/a1000k.fit,
// generated on first use with bench/gen_fit.py. Peak memory is the process's high-water mark: run one benchmark per process
// (--benchmark_filter) to read it for that benchmark alone, as bench/compare_fit_peers.sh does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "bench_support.h"
#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_reader.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::filesystem::path build_dir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::filesystem::current_path();
  exe[n] = '\0';
  return std::filesystem::path(exe).parent_path().parent_path();  // <build>/bench/x -> <build>
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 1M-record activity, or empty when it cannot be had.
const std::string& activity_file() {
  static const std::string bytes = [] {
    if (const char* given = std::getenv("KM_FIT_BENCH_FILE")) return read_file(given);
    const std::size_t records = km::bench::points(1000000);
    const auto path = build_dir() / "bench-data" / ("a" + std::to_string(records / 1000) + "k.fit");
    if (!std::filesystem::exists(path)) {
      std::filesystem::create_directories(path.parent_path());
      // Compiled through ccache, this file's name is relative to the folder it was compiled in,
      // which is the executable's own (<build>/bench); otherwise it is absolute.
      const auto source = build_dir() / "bench" / __FILE__;
      const std::string gen = (source.parent_path() / "gen_fit.py").string();
      const std::string command = "python3 '" + gen + "' --points " + std::to_string(records) + " --seed 1 --spikes 5 --out '" +
                                  path.string() + "' 2>/dev/null";
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return read_file(path);
  }();
  return bytes;
}

std::string le(std::uint64_t v, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// About `bytes` of definitions of 255 one-byte fields, each followed by one data record, for the
// kinds the reader keeps (record, event, session) and one it ignores (lap); a point every 1000
// messages. Built in place, so that building it leaves no peak above the file itself.
std::string hostile_file(std::size_t bytes, bool tiny_records = false) {
  const auto wide = [](std::uint16_t global) {
    std::string d = std::string("\x40\x00\x00", 3) + le(global, 2) + static_cast<char>(255);
    for (int n = 0; n < 255; ++n) d += std::string{static_cast<char>(n), 1, 2};
    return d + '\0' + std::string(255, '\x01');
  };
  const std::string messages[] = {wide(20), wide(21), wide(18), wide(19)};
  std::string point = std::string("\x40\x00\x00", 3) + le(20, 2) + '\x02' + std::string("\x00\x04\x85\x01\x04\x85", 6);
  point += '\0' + le(0x20000000, 4) + le(0x05000000, 4);
  constexpr std::size_t kHeader = 14;
  std::string file;
  file.reserve(bytes + 8192);
  file.resize(kHeader);
  if (tiny_records) {
    file += point;
    file += std::string("\x40\x00\x00", 3) + le(20, 2) + '\0';
    file.resize(kHeader + bytes, '\0');
  }
  for (std::size_t i = 0; file.size() - kHeader < bytes; ++i) {
    file += messages[i % 4];
    if (i % 1000 == 0) file += point;
  }
  const std::string header = std::string("\x0e\x20", 2) + le(2100, 2) + le(file.size() - kHeader, 4) + ".FIT";
  file.replace(0, 12, header);
  file.replace(12, 2, le(km::fit::fit_crc16(header), 2));
  file += le(km::fit::fit_crc16(file), 2);
  return file;
}

struct ReadCounts {
  std::size_t points = 0;
  std::size_t segments = 0;
};

// Reads `bytes` once an iteration; giving each track back is the caller's cost, not the import's,
// and is left out of the time. The last track's counts, or nothing when the file does not read
// (the benchmark is then skipped).
std::optional<ReadCounts> time_reads(benchmark::State& state, const std::string& bytes) {
  ReadCounts counts;
  for (auto _ : state) {
    auto track = km::read_fit(bytes);
    if (!track) {
      state.SkipWithError(track.error().message().c_str());
      return std::nullopt;
    }
    counts = {km::count_points(*track), track->segments.size()};
    benchmark::DoNotOptimize(track);
    state.PauseTiming();
    { auto discard = std::move(track); }
    state.ResumeTiming();
  }
  return counts;
}

// `records` record messages of one layout (time, position, altitude, heart rate), the position
// of every other one unusable when `alternate` is set: each of those closes a segment, so that
// the file reads as half as many one-point segments.
std::string records_file(std::size_t records, bool alternate) {
  constexpr std::uint32_t kInvalidSint32 = 0x7FFFFFFF;
  constexpr std::uint32_t kFirstTime = 1083477600;  // 2024-05-01T06:00:00Z in FIT seconds
  std::string data = std::string("\x40\x00\x00", 3) + le(20, 2) + '\x05';
  data += std::string("\xfd\x04\x86\x00\x04\x85\x01\x04\x85\x02\x02\x84\x03\x01\x02", 15);
  constexpr std::size_t kRecordSize = 16;
  data.reserve(data.size() + records * kRecordSize);
  for (std::size_t i = 0; i < records; ++i) {
    const bool unusable = alternate && i % 2 == 1;
    const auto lat = static_cast<std::uint32_t>(0x21800000 + i * 50);
    data += '\0' + le(kFirstTime + i, 4) + le(unusable ? kInvalidSint32 : lat, 4) +
            le(unusable ? kInvalidSint32 : 0x05000000, 4) + le(2500 + i % 200, 2) + static_cast<char>(120 + i % 40);
  }
  const std::string header = std::string("\x0e\x20", 2) + le(2100, 2) + le(data.size(), 4) + ".FIT";
  std::string file = header + le(km::fit::fit_crc16(header), 2) + data;
  file += le(km::fit::fit_crc16(file), 2);
  return file;
}

// A million records whose usable and unusable positions alternate (1), against as many records
// of the same layout that all have usable positions (0).
void BM_ReadFitRecords(benchmark::State& state) {
  const std::string bytes = records_file(km::bench::points(1000000), state.range(0) != 0);
  const std::optional<ReadCounts> counts = time_reads(state, bytes);
  if (!counts) return;
  state.counters["points"] = static_cast<double>(counts->points);
  state.counters["segments"] = static_cast<double>(counts->segments);
  state.counters["input_MiB"] = static_cast<double>(bytes.size()) / kMiB;
}
BENCHMARK(BM_ReadFitRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadFit1M(benchmark::State& state) {
  const std::string& bytes = activity_file();
  if (bytes.empty()) {
    state.SkipWithError("no activity file: set KM_FIT_BENCH_FILE or check bench/gen_fit.py");
    return;
  }
  const std::optional<ReadCounts> counts = time_reads(state, bytes);
  if (!counts) return;
  const auto points = static_cast<double>(counts->points);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["points"] = points;
  state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["input_MiB"] = static_cast<double>(bytes.size()) / kMiB;
  state.counters["peak_MiB"] = static_cast<double>(km::bench::peak_rss_bytes()) / kMiB;
}
BENCHMARK(BM_ReadFit1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadFitHostile(benchmark::State& state) {
  // A negative size asks for records of no fields at all instead: one byte each, none a point.
  const bool tiny = state.range(0) < 0;
  const std::string bytes = hostile_file(km::bench::points(static_cast<std::size_t>(std::abs(state.range(0))) << 20), tiny);
  const double before = static_cast<double>(km::bench::peak_rss_bytes());
  std::size_t points = 0;
  for (auto _ : state) {
    auto track = km::read_fit(bytes);
    if (!track) {
      state.SkipWithError(track.error().message().c_str());
      return;
    }
    points = km::count_points(*track);
    benchmark::DoNotOptimize(track);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["points"] = static_cast<double>(points);
  state.counters["input_MiB"] = static_cast<double>(bytes.size()) / kMiB;
  // Peak growth while reading, beyond the input already held.
  state.counters["read_peak_growth_MiB"] = (static_cast<double>(km::bench::peak_rss_bytes()) - before) / kMiB;
}
BENCHMARK(BM_ReadFitHostile)->Arg(32)->Arg(-32)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
