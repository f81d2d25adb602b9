#pragma once

#include <array>
#include <cstdint>

namespace km::config {

// The application's icon, described as shapes on a 32 x 32 grid (y downwards): a rounded square,
// dark blue on its left half and white on its right, where purple, red, blue, orange and yellow
// lines from the left meet at one point and a green line leaves it to the right. The window icon
// is drawn from this at start-up and the packaged SVG is written from it at build time.

struct IconColour {
  std::uint8_t r, g, b;
};

struct IconStroke {
  double x0, y0, x1, y1;
  IconColour colour;
};

inline constexpr int kIconSize = 32;

// The square: inset by kIconInset on every side, corners of radius kIconCornerRadius; the left
// half (x below kIconSplitX) in the first colour, the rest in the second.
inline constexpr double kIconInset = 1.0;
inline constexpr double kIconCornerRadius = 6.0;
inline constexpr double kIconSplitX = 16.0;
inline constexpr IconColour kIconLeftColour{0x1b, 0x2f, 0x5e};
inline constexpr IconColour kIconRightColour{0xff, 0xff, 0xff};

// A pixel belongs to a line when its centre lies within this distance of it.
inline constexpr double kIconStrokeHalfWidth = 1.1;

inline constexpr double kIconJoinX = 19.0, kIconJoinY = 16.0;
// Later lines are drawn over earlier ones.
inline constexpr std::array<IconStroke, 6> kIconStrokes{{
    {4.0, 7.0, kIconJoinX, kIconJoinY, {0x9b, 0x59, 0xd0}},
    {4.0, 11.5, kIconJoinX, kIconJoinY, {0xe7, 0x4c, 0x3c}},
    {4.0, 16.0, kIconJoinX, kIconJoinY, {0x3b, 0x82, 0xf6}},
    {4.0, 20.5, kIconJoinX, kIconJoinY, {0xf3, 0x9c, 0x12}},
    {4.0, 25.0, kIconJoinX, kIconJoinY, {0xf1, 0xc4, 0x0f}},
    {kIconJoinX, kIconJoinY, 28.0, kIconJoinY, {0x22, 0xa8, 0x4a}},
}};

}  // namespace km::config
