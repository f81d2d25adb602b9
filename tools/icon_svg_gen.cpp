// Writes the application's icon as an SVG file, from the same shapes that the window icon is
// drawn from (config/icon.h), so the page icon and the packaged icon are that one picture.
// Usage: icon_svg_gen OUTPUT.svg

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "config/icon.h"

namespace {

namespace cfg = km::config;

// Gives the shortest text that reads back as the same double, whatever the locale: 2.0 becomes "2"
// and 0.5 becomes "0.5". That never needs more than 24 characters, so the buffer has room.
std::string number(double v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string colour(cfg::IconColour c) {
  // Holds "#", six digits and the terminating null, which fits while each channel is at most 255;
  // 255, 128, 0 gives "#ff8000".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

std::string icon_svg() {
  const double size = cfg::kIconSize;
  // The inset comes off both edges: a size of 64 with an inset of 4 would leave 56.
  const double side = size - 2 * cfg::kIconInset;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + number(size) + " " +
                    number(size) + "\" width=\"" + number(size) + "\" height=\"" + number(size) + "\">";
  svg += "<defs><clipPath id=\"square\"><rect x=\"" + number(cfg::kIconInset) + "\" y=\"" +
         number(cfg::kIconInset) + "\" width=\"" + number(side) + "\" height=\"" + number(side) + "\" rx=\"" +
         number(cfg::kIconCornerRadius) + "\"/></clipPath></defs>";
  // The clip rounds the corners of everything in the group, so the fills below can span the whole
  // canvas.
  svg += "<g clip-path=\"url(#square)\">";
  svg += "<rect width=\"" + number(size) + "\" height=\"" + number(size) + "\" fill=\"" +
         colour(cfg::kIconRightColour) + "\"/>";
  // SVG paints in document order, so this covers the right colour up to the split, and the strokes
  // must follow both fills.
  svg += "<rect width=\"" + number(cfg::kIconSplitX) + "\" height=\"" + number(size) + "\" fill=\"" +
         colour(cfg::kIconLeftColour) + "\"/>";
  for (const cfg::IconStroke& s : cfg::kIconStrokes) {
    // stroke-width is the full width, hence the doubling; round caps reach half a width past each
    // end.
    svg += "<line x1=\"" + number(s.x0) + "\" y1=\"" + number(s.y0) + "\" x2=\"" + number(s.x1) + "\" y2=\"" +
           number(s.y1) + "\" stroke=\"" + colour(s.colour) + "\" stroke-width=\"" +
           number(2 * cfg::kIconStrokeHalfWidth) + "\" stroke-linecap=\"round\"/>";
  }
  svg += "</g></svg>\n";
  return svg;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_svg_gen OUTPUT.svg\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << icon_svg();
  // Closing flushes the buffer, so the test below catches late write errors as well as a failed
  // open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "icon_svg_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
