// The default window icon, drawn at start-up rather than stored as pixels.

#include <algorithm>
#include <array>
#include <cmath>

#include "config/app_config.h"
#include "shell/core/context.h"

namespace km::shell {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

struct Stroke {
  double x0, y0, x1, y1;
  Rgb colour;
};

constexpr Rgb kDarkBlue{0x1b, 0x2f, 0x5e};
constexpr Rgb kWhite{0xff, 0xff, 0xff};
constexpr double kJoinX = 19.0, kJoinY = 16.0;

// Purple, red, blue, orange and yellow lines from the left meet at one point; a green line
// leaves it to the right.
constexpr std::array<Stroke, 6> kStrokes{{
    {4.0, 7.0, kJoinX, kJoinY, {0x9b, 0x59, 0xd0}},
    {4.0, 11.5, kJoinX, kJoinY, {0xe7, 0x4c, 0x3c}},
    {4.0, 16.0, kJoinX, kJoinY, {0x3b, 0x82, 0xf6}},
    {4.0, 20.5, kJoinX, kJoinY, {0xf3, 0x9c, 0x12}},
    {4.0, 25.0, kJoinX, kJoinY, {0xf1, 0xc4, 0x0f}},
    {kJoinX, kJoinY, 28.0, kJoinY, {0x22, 0xa8, 0x4a}},
}};

double distance_to_segment(double px, double py, const Stroke& s) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (s.x0 + t * dx), ey = py - (s.y0 + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Coverage of the rounded square (inset 1 px, corner radius 6) at a pixel centre.
bool inside_rounded_square(double x, double y) {
  constexpr double lo = 1.0, hi = 31.0, r = 6.0;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
  const double ex = x - cx, ey = y - cy;
  return ex * ex + ey * ey <= r * r;
}

}  // namespace

WindowIcon render_default_icon() {
  WindowIcon icon;
  icon.width = config::kIconSize;
  icon.height = config::kIconSize;
  icon.rgba.assign(config::kIconBytes, 0);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (!inside_rounded_square(px, py)) continue;
      Rgb c = px < 16.0 ? kDarkBlue : kWhite;
      for (const auto& s : kStrokes) {
        if (distance_to_segment(px, py, s) <= 1.1) c = s.colour;
      }
      const std::size_t at = (static_cast<std::size_t>(y) * icon.width + x) * 4;
      icon.rgba[at] = c.r;
      icon.rgba[at + 1] = c.g;
      icon.rgba[at + 2] = c.b;
      icon.rgba[at + 3] = 0xff;
    }
  }
  return icon;
}

}  // namespace km::shell
