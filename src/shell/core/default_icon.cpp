// The default window icon, drawn at start-up from the configured shapes rather than stored as
// pixels.

#include <algorithm>
#include <cmath>

#include "config/icon.h"
#include "shell/core/context.h"

namespace km::shell {
namespace {

// Distance from a point to a line segment, not to the endless line through it. For the segment
// (0,0) to (10,0) and the point (13,4), t is 130 / 100 = 1.3, clamped to 1, so the nearest point
// is the end (10,0) and the distance is 5.
double distance_to_stroke(double px, double py, const config::IconStroke& s) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double len2 = dx * dx + dy * dy;
  // A stroke of zero length counts as its start point, which avoids dividing by zero.
  double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (s.x0 + t * dx), ey = py - (s.y0 + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

bool inside_rounded_square(double x, double y) {
  constexpr double lo = config::kIconInset, hi = config::kIconSize - config::kIconInset;
  constexpr double r = config::kIconCornerRadius;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  // The nearest point of the square shrunk by the radius: along the straight sides the offset is
  // at most r, so only the corners are cut. The radius must not exceed half the side, or the clamp
  // bounds cross.
  const double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
  const double ex = x - cx, ey = y - cy;
  return ex * ex + ey * ey <= r * r;
}

}  // namespace

WindowIcon render_default_icon() {
  WindowIcon icon;
  icon.width = config::kIconSize;
  icon.height = config::kIconSize;
  // Zeroed pixels are fully transparent, which is what those outside the square remain.
  icon.rgba.assign(static_cast<std::size_t>(icon.width) * icon.height * 4, 0);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      // Sampled at the pixel's centre.
      const double px = x + 0.5, py = y + 0.5;
      if (!inside_rounded_square(px, py)) continue;
      config::IconColour c = px < config::kIconSplitX ? config::kIconLeftColour : config::kIconRightColour;
      // No early exit: where strokes overlap, the later one in the list wins.
      for (const auto& s : config::kIconStrokes) {
        if (distance_to_stroke(px, py, s) <= config::kIconStrokeHalfWidth) c = s.colour;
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
