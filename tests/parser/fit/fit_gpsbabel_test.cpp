// Cross-check against an independent FIT reader: GPSBabel from Debian must read every file our
// writer makes, with the same number of points. Skipped when gpsbabel is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/fit/fit_writer.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

// command -v exits with 0 only when the shell finds the program, and its output is thrown away.
bool have_gpsbabel() { return std::system("command -v gpsbabel >/dev/null 2>&1") == 0; }

// The search resumes one character after each match, so overlapping matches would count too: "aa"
// occurs twice in "aaa".
std::size_t count_occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Each channel cycles with its own period, so neighbouring points differ. For i = 123 the
// elevation is 123.0, the heart rate 123, the cadence 83 and the power 223.
TrackPoint with_channels(double lat, double lon, TimeValue time, int i) {
  TrackPoint p = point(lat, lon, time);
  p.elevation = 100.0 + i % 50;
  p.speed = 5.0 + (i % 7) * 0.1;
  p.heart_rate = static_cast<std::uint16_t>(120 + i % 40);
  p.cadence = static_cast<std::uint16_t>(80 + i % 20);
  p.power = static_cast<std::uint16_t>(200 + i % 100);
  p.temperature = 15.0 + (i % 5);
  return p;
}

struct Sample {
  // Also names the sample's files inside single quotes in a shell command, so it must hold no
  // quote or slash.
  const char* label;
  Track track;
};

std::vector<Sample> samples() {
  std::vector<Sample> out;
  {
    Track t = track({segment({point(47.0, 8.0, utc(2024, 5, 1, 6))})});
    out.push_back({"one_bare_point", t});
  }
  {
    Track t;
    t.metadata.name = "Tour de l\xE2\x80\x99\xC3\xAEle";
    t.metadata.activity_type = "Ride";
    for (int s = 0; s < 3; ++s) {
      TrackSegment seg;
      for (int i = 0; i < 400; ++i) {
        // Runs on across segments, so positions never repeat, while the time jumps: one segment
        // ends at 06:06:39 and the next starts at 07:00:00.
        const int k = s * 400 + i;
        seg.points.push_back(
            with_channels(47.0 + k * 1e-4, 8.0 + k * 1e-4, utc(2024, 5, 1, 6 + s, i / 60, i % 60), k));
      }
      t.segments.push_back(std::move(seg));
      t.segments.emplace_back();  // an empty segment between the real ones
    }
    out.push_back({"segments_with_all_channels", t});
  }
  {
    // Channels come and go from point to point, so the record definition keeps changing.
    Track t;
    t.metadata.name = "";
    t.metadata.activity_type = "Virtual Ride";
    TrackSegment seg;
    for (int i = 0; i < 300; ++i) {
      TrackPoint p = point(-33.9 - i * 1e-4, 151.2, utc(2024, 1, 1, 0, i / 60, i % 60));
      // Point 0 has only a temperature, point 1 heart rate and elevation, point 2 elevation alone,
      // point 3 heart rate alone.
      if (i % 2) p.heart_rate = 130;
      if (i % 3) p.elevation = -20.0;
      if (i % 5 == 0) p.temperature = -10.0;
      seg.points.push_back(p);
    }
    t.segments.push_back(std::move(seg));
    out.push_back({"changing_channels", t});
  }
  {
    // The FIT epoch, so the two timestamps are 0 and 1. 180 degrees is 2^31 semicircles, one more
    // than a signed 32-bit field can hold.
    TrackPoint a = point(90.0, 180.0, utc(1989, 12, 31));
    a.elevation = -500.0;
    a.temperature = -128.0;
    // 254, 65534 and 126 each lie one below the value that marks their field type as invalid.
    a.heart_rate = 254;
    a.power = 65534;
    TrackPoint b = point(-90.0, -180.0, utc(1989, 12, 31, 0, 0, 1));
    b.temperature = 126.0;
    out.push_back({"edge_values", track({segment({a, b})})});
  }
  return out;
}

TEST(FitGpsbabel, ReadsEveryFileWeWriteWithTheSamePointCount) {
  if (!have_gpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  test::TempFolder dir;
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.label);
    const Result<std::string> bytes = write_fit(sample.track);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    const std::string fit = dir.path() + "/" + sample.label + ".fit";
    const std::string gpx = dir.path() + "/" + sample.label + ".gpx";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // gpsbabel opens it.
    std::ofstream(fit, std::ios::binary) << *bytes;
    const std::string command =
        "gpsbabel -i garmin_fit -f '" + fit + "' -o gpx -F '" + gpx + "' > '" + gpx + ".log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream text;
    // If gpsbabel wrote nothing, the text stays empty and the count below is 0.
    text << std::ifstream(gpx).rdbuf();
    std::size_t points = 0;
    for (const TrackSegment& s : sample.track.segments) points += s.points.size();
    EXPECT_EQ(count_occurrences(text.str(), "<trkpt "), points);
  }
}

}  // namespace
}  // namespace km
