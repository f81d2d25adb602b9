/*
 * Checks how system settings become the values the page works with: a POSIX locale name becomes a
 * language tag, and a folder name becomes an absolute path. Folder tests pass their inputs in a
 * plain struct, so the results do not depend on the machine that runs them. Joining a relative
 * path below a folder is tested last, with the paths it must refuse.
 */
#include "shell/core/platform_info.h"

#include <gtest/gtest.h>

namespace km::shell {
namespace {

TEST(Locale, PosixNamesBecomeBcp47Tags) {
  struct Case {
    const char* posix;
    const char* tag;
  };
  // The codeset after the dot is dropped, and a region is kept only if it is well formed: "DE;rm
  // -rf" is not, so just "de" remains. The modifier @latin becomes the script Latn between
  // language and region, while @euro leaves nothing. A name without a usable language, such as
  // "x", gives en-US.
  const Case cases[] = {
      {"C", "en-US"},          {"POSIX", "en-US"},       {"C.UTF-8", "en-US"},     {"", "en-US"},
      {"en_US.UTF-8", "en-US"}, {"de_DE.UTF-8", "de-DE"}, {"fr_CH", "fr-CH"},       {"es", "es"},
      {"de_DE@euro", "de-DE"}, {"sr_RS@latin", "sr-Latn-RS"}, {"pt_br.utf8", "pt-BR"}, {"es_419.UTF-8", "es-419"},
      {"x", "en-US"},          {"de_DE;rm -rf", "de"},
  };
  for (const auto& c : cases) EXPECT_EQ(bcp47_from_posix_locale(c.posix), c.tag) << c.posix;
}

FolderInputs inputs() {
  FolderInputs in;
  in.home = "/home/ada";
  in.executable = "/opt/kestrimondal/kestrimondal";
  return in;
}

TEST(Folders, ResolveFromTheSystemFolders) {
  FolderInputs configured = inputs();
  // The trailing slash is deliberate input: the expected path has a single slash at the join.
  configured.xdg_data_home = "/data/ada/";
  configured.documents = "/home/ada/Dokumente";
  FolderInputs relative = inputs();
  // The XDG rules tell programs to ignore a relative path here, so the expected result is the
  // default below the home folder.
  relative.xdg_data_home = "relative/share";
  struct Case {
    BaseDirectory dir;
    const FolderInputs* in;
    const char* expected;
  };
  const FolderInputs plain = inputs();
  const Case cases[] = {
      {BaseDirectory::AppData, &plain, "/home/ada/.local/share/com.kestrimondal.desktop"},
      {BaseDirectory::AppData, &configured, "/data/ada/com.kestrimondal.desktop"},
      {BaseDirectory::AppData, &relative, "/home/ada/.local/share/com.kestrimondal.desktop"},
      {BaseDirectory::AppCache, &plain, "/home/ada/.cache/com.kestrimondal.desktop"},
      {BaseDirectory::AppConfig, &plain, "/home/ada/.config/com.kestrimondal.desktop"},
      {BaseDirectory::Document, &plain, "/home/ada/Documents"},
      {BaseDirectory::Document, &configured, "/home/ada/Dokumente"},
      {BaseDirectory::Resource, &plain, "/opt/kestrimondal"},
      {BaseDirectory::Home, &plain, "/home/ada"},
      {BaseDirectory::Temp, &plain, "/tmp"},
  };
  for (const auto& c : cases) {
    auto r = resolve_base_directory(c.dir, *c.in);
    // A failed result has no path to compare, so the test stops here and prints the error.
    ASSERT_TRUE(r) << c.expected << ": " << r.error().message();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(Folders, UnknownHomeOrExecutableIsAnError) {
  FolderInputs none;
  EXPECT_FALSE(resolve_base_directory(BaseDirectory::AppData, none));
  EXPECT_FALSE(resolve_base_directory(BaseDirectory::Document, none));
  EXPECT_FALSE(resolve_base_directory(BaseDirectory::Resource, none));
  // A bare program name has no folder part from which the resource folder could be taken.
  none.executable = "kestrimondal";
  EXPECT_FALSE(resolve_base_directory(BaseDirectory::Resource, none));
}

TEST(Folders, NamesAndJoinsStayInsideTheirFolder) {
  BaseDirectory d{};
  EXPECT_TRUE(parse_base_directory("Resource", d));
  EXPECT_EQ(d, BaseDirectory::Resource);
  // Names are case-sensitive, and a number is not accepted in place of a name.
  EXPECT_FALSE(parse_base_directory("resource", d));
  EXPECT_FALSE(parse_base_directory("11", d));

  EXPECT_EQ(*join_below("/opt/k", "resources/demo-track.gpx"), "/opt/k/resources/demo-track.gpx");
  EXPECT_EQ(*join_below("/opt/k", ""), "/opt/k");
  EXPECT_EQ(*join_below("/", "tmp"), "/tmp");
  // Two dots inside a longer name are ordinary characters; only a path part that is exactly ".."
  // is refused.
  EXPECT_EQ(*join_below("/opt/k", "a..b/c"), "/opt/k/a..b/c");
  // "a/.." is refused although it would lead back to the base folder itself, so the check looks at
  // the parts and not at where the path ends up.
  for (const char* bad : {"/etc/passwd", "..", "../x", "a/../../x", "a/.."}) {
    EXPECT_FALSE(join_below("/opt/k", bad)) << bad;
  }
}

}  // namespace
}  // namespace km::shell
