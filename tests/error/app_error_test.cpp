/*
 * Checks that app_error_to_json writes an error as a JSON object whose single key is the variant
 * and whose value is the message, escaped where needed.
 */
#include "error/app_error.h"

#include <gtest/gtest.h>

namespace km {
namespace {

// The IoError row uses the raw-string delimiter j because its message ends in a parenthesis
// followed by a quote, which would close a plain raw string.
TEST(AppErrorTest, JsonFormHasTheVariantAsItsOnlyKey) {
  const struct {
    AppError error;
    const char* json;
  } cases[] = {
      {AppError::parse("Empty input"), R"({"ParseError":"Empty input"})"},
      {AppError::io("No such file or directory (os error 2)"), R"j({"IoError":"No such file or directory (os error 2)"})j"},
      {AppError::track_not_found("track_9"), R"({"TrackNotFound":"track_9"})"},
      {AppError::export_error("Choose a .gpx or .fit filename"), R"({"ExportError":"Choose a .gpx or .fit filename"})"},
      {AppError::validation("x"), R"({"ValidationError":"x"})"},
      {AppError::edit("Nothing to undo"), R"({"EditError":"Nothing to undo"})"},
      {AppError::edit("a \"quoted\" \\ path\nnext"), R"({"EditError":"a \"quoted\" \\ path\nnext"})"},
      {AppError::parse(""), R"({"ParseError":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_error_to_json(c.error), c.json);
}

}  // namespace
}  // namespace km
