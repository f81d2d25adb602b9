/*
 * Checks that case folding and case-blind comparison touch ASCII letters alone and leave UTF-8
 * bytes such as C3 89 as they are.
 */
#include "model/ascii.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(AsciiTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equals_ascii_nocase("gPx", "GPX"));
  EXPECT_FALSE(equals_ascii_nocase("gpx", "gpxx"));
  EXPECT_FALSE(equals_ascii_nocase("\xC3\xA9", "\xC3\x89"));
  EXPECT_EQ(ascii_lowercase("De_DE.\xC3\x89"), "de_de.\xC3\x89");
  EXPECT_EQ(ascii_uppercase("de-1\xC3\xA9"), "DE-1\xC3\xA9");
}

}  // namespace
}  // namespace km
