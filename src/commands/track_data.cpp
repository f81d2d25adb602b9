#include "commands/track_data.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "model/memory_advice.h"

namespace km {
namespace {

// Longest JSON of one point: nine keys (93 bytes with punctuation), five floats of at most 24
// characters, three 5-digit integers and an RFC 3339 text of at most 38 characters in quotes.
constexpr std::size_t kMaxPointBytes = 93 + 5 * 24 + 3 * 5 + 40 + 16;

char* put(char* p, const char* literal, std::size_t n) {
  std::memcpy(p, literal, n);
  return p + n;
}

template <std::size_t N>
char* put(char* p, const char (&literal)[N]) {
  return put(p, literal, N - 1);
}

char* put_double(char* p, double v) {
  if (!std::isfinite(v)) return put(p, "null");
  return std::to_chars(p, p + 24, v).ptr;
}

char* put_optional_double(char* p, const std::optional<double>& v) {
  return v ? put_double(p, *v) : put(p, "null");
}

char* put_optional_u16(char* p, const std::optional<std::uint16_t>& v) {
  return v ? std::to_chars(p, p + 5, *v).ptr : put(p, "null");
}

}  // namespace

std::vector<TrackPointData> to_track_point_data(const Track& track) {
  std::vector<TrackPointData> out;
  out.reserve(count_points(track));
  advise_huge_pages(out.data(), out.capacity() * sizeof(TrackPointData));
  for (const auto& segment : track.segments) {
    for (const auto& p : segment.points) {
      out.push_back(TrackPointData{p.lat, p.lon, p.elevation, p.heart_rate, p.cadence, p.power, p.speed,
                                   p.temperature, p.time});
    }
  }
  return out;
}

void append_track_point_data_json(std::string& out, const std::vector<TrackPointData>& points) {
  // Room for the longest possible points, so the buffer never moves: pages that stay unwritten
  // are address space only.
  const std::size_t before = out.size();
  out.reserve(before + 2 + points.size() * kMaxPointBytes);
  advise_huge_pages(out.data() + before, out.capacity() - before);
  out.push_back('[');
  std::string time_text;
  char buffer[kMaxPointBytes];
  bool first = true;
  for (const auto& d : points) {
    char* p = buffer;
    if (!first) *p++ = ',';
    first = false;
    p = put(p, "{\"lat\":");
    p = put_double(p, d.lat);
    p = put(p, ",\"lon\":");
    p = put_double(p, d.lon);
    p = put(p, ",\"elevation\":");
    p = put_optional_double(p, d.elevation);
    p = put(p, ",\"heart_rate\":");
    p = put_optional_u16(p, d.heart_rate);
    p = put(p, ",\"cadence\":");
    p = put_optional_u16(p, d.cadence);
    p = put(p, ",\"power\":");
    p = put_optional_u16(p, d.power);
    p = put(p, ",\"speed\":");
    p = put_optional_double(p, d.speed);
    p = put(p, ",\"temperature\":");
    p = put_optional_double(p, d.temperature);
    p = put(p, ",\"timestamp\":");
    if (d.timestamp) {
      time_text.clear();
      append_rfc3339(time_text, *d.timestamp);
      *p++ = '"';
      p = put(p, time_text.data(), time_text.size());  // digits, '-', ':', '.', '+', 'T' only
      *p++ = '"';
    } else {
      p = put(p, "null");
    }
    *p++ = '}';
    out.append(buffer, static_cast<std::size_t>(p - buffer));
  }
  out.push_back(']');
}

std::string track_point_data_to_json(const std::vector<TrackPointData>& points) {
  std::string out;
  append_track_point_data_json(out, points);
  return out;
}

}  // namespace km
