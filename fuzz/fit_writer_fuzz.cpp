// Any track, however odd its values, either exports as FIT or gives an ExportError; what exports
// is a well-framed file that reads back with the same segments and points.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_reader.h"
#include "parser/fit/fit_writer.h"

namespace {

// Mostly plausible values, sometimes any bit pattern (NaN, infinities, huge or tiny numbers).
double pick_double(FuzzedDataProvider& in, double low, double high) {
  // Five of the eight outcomes fall to the default, so about five values in eight stay between low
  // and high. The others are a double from the whole finite range, NaN, or exactly one of the two
  // bounds.
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return std::numeric_limits<double>::quiet_NaN();
    case 2: return in.ConsumeBool() ? high : low;
    default: return in.ConsumeFloatingPointInRange<double>(low, high);
  }
}

// About half of the results come from choices, a quarter are absent and a quarter are up to 300
// raw bytes, which need not be UTF-8. count must be at least 1, because count - 1 would wrap round
// for 0.
std::optional<std::string> pick_text(FuzzedDataProvider& in, const char* const* choices, std::size_t count) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return std::nullopt;
    case 1: return in.ConsumeRandomLengthString(300);
    default: return std::string(choices[in.ConsumeIntegralInRange<std::size_t>(0, count - 1)]);
  }
}

km::Track make_track(FuzzedDataProvider& in) {
  static const char* const kActivities[] = {"Run", "ride", "E-Bike Ride", "VIRTUAL RIDE", "Walk", "hiking",
                                            "Swim", "Ski", "Other", ""};
  static const char* const kNames[] = {"", "Lunch ride", "Col du T\xC3\xA9l\xC3\xA9graphe"};
  km::Track track;
  track.metadata.activity_type = pick_text(in, kActivities, std::size(kActivities));
  track.metadata.name = pick_text(in, kNames, std::size(kNames));

  // The start may lie up to two seconds outside 631065600 to 4926032894, so both ends are crossed
  // as well as met. Declared outside the loops, the clock runs on from one segment to the next.
  std::int64_t clock = in.ConsumeIntegralInRange<std::int64_t>(631065600 - 2, 631065600 + 4294967294LL + 2);
  const std::size_t segments = in.ConsumeIntegralInRange<std::size_t>(0, 4);
  // Both loops also stop when the input is used up; otherwise the provider would go on giving
  // lowest values and fill the track with identical points.
  for (std::size_t s = 0; s < segments && in.remaining_bytes() > 0; ++s) {
    km::TrackSegment segment;
    const std::size_t points = in.ConsumeIntegralInRange<std::size_t>(0, 64);
    for (std::size_t i = 0; i < points && in.remaining_bytes() > 0; ++i) {
      km::TrackPoint p;
      p.lat = pick_double(in, -90.0, 90.0);
      p.lon = pick_double(in, -180.0, 180.0);
      // About one point in sixteen gets no time, and the clock then stands still.
      if (in.ConsumeIntegralInRange<int>(0, 15) != 0) {
        // Mostly the step is 0 to 3600 seconds, where 0 repeats a time; about once in sixteen the
        // lower bound is -2, so time can also run backwards.
        clock += in.ConsumeIntegralInRange<std::int64_t>(in.ConsumeIntegralInRange<int>(0, 15) == 0 ? -2 : 0, 3600);
        p.time = km::TimeValue::from_unix(clock, in.ConsumeIntegralInRange<std::uint32_t>(0, 999999999));
      }
      if (in.ConsumeBool()) p.elevation = pick_double(in, -600.0, 9000.0);
      if (in.ConsumeBool()) p.speed = pick_double(in, -1.0, 100.0);
      if (in.ConsumeBool()) p.temperature = pick_double(in, -130.0, 130.0);
      if (in.ConsumeBool()) p.heart_rate = in.ConsumeIntegral<std::uint16_t>();
      if (in.ConsumeBool()) p.cadence = in.ConsumeIntegral<std::uint16_t>();
      if (in.ConsumeBool()) p.power = in.ConsumeIntegral<std::uint16_t>();
      segment.points.push_back(p);
    }
    // Segments without points are kept, so the writer meets them too.
    track.segments.push_back(std::move(segment));
  }
  return track;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const km::Track track = make_track(in);
  const auto written = km::write_fit(track);
  if (!written) {
    if (written.error().kind() != km::AppError::Kind::ExportError || written.error().message().empty()) std::abort();
    return 0;
  }
  const std::string& file = *written;
  // This comes before the size check: a shorter file would make size() - 16 wrap round and could
  // put bytes 4 to 7 out of reach.
  if (file.size() < 16) std::abort();
  // The step through uint8_t stops sign extension: 0xFF must count as 255, not as 0xFFFFFFFF.
  const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<std::uint8_t>(file[i])}; };
  // The data size is little-endian and leaves out 14 header bytes and 2 CRC bytes: 2C 01 00 00 is
  // 300, which needs a file of 316 bytes.
  if ((byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24) != file.size() - 16) std::abort();
  if (km::fit::fit_crc16(file) != 0) std::abort();  // a CRC over bytes ending in their CRC is 0

  const auto read = km::read_fit(file);
  if (!read) std::abort();
  // Counts the segments that have points, which is also the index into what was read: sizes 5, 0,
  // 3 must come back as 5, 3. Only counts are compared, not the values of the points.
  std::size_t s = 0;
  for (const km::TrackSegment& segment : track.segments) {
    if (segment.points.empty()) continue;
    if (s >= read->segments.size() || read->segments[s].points.size() != segment.points.size()) std::abort();
    ++s;
  }
  // The loop finds missing segments; this finds surplus ones.
  if (s != read->segments.size()) std::abort();
  return 0;
}
