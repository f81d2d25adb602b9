// Whatever reads as GPX must survive a write and a second read with the same structure: the same
// number of segments, and the same number of points in each. The one refusal allowed is a
// position that is not finite ("nan" and "inf" read as numbers, and GPX 1.1 cannot hold them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parser/gpx/gpx_reader.h"
#include "parser/gpx/gpx_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto first = km::read_gpx(input);
  if (!first) return 0;
  const auto written = km::write_gpx(*first);
  if (!written) {
    for (const auto& segment : first->segments)
      for (const auto& p : segment.points)
        if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return 0;
    std::abort();
  }
  const auto second = km::read_gpx(*written);
  if (!second) std::abort();
  if (second->segments.size() != first->segments.size()) std::abort();
  for (std::size_t i = 0; i < first->segments.size(); ++i)
    if (second->segments[i].points.size() != first->segments[i].points.size()) std::abort();
  return 0;
}
