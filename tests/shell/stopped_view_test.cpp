#include "shell/core/stopped_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/migration.h"
#include "support/temp_folder.h"

namespace km::shell {
namespace {

TEST(StoppedView, SpeaksTheLanguageThePageStartsIn) {
  struct Case {
    const char* stored;
    const char* locale;
    const char* language;
  };
  for (const Case& c : {
           Case{R"("de")", "en_US.UTF-8", "de"},  // the user's pick wins over the system
           Case{"", "de_DE.UTF-8", "de"},         // no pick: the system's, when it is ours
           Case{"", "fr_CA", "fr"},
           Case{"", "pt_BR.UTF-8", "en"},  // a system language of none of ours
           Case{R"("pt")", "es_ES.UTF-8", "es"},  // a stored language of none of ours
           Case{"42", "C", "en"},
       }) {
    EXPECT_EQ(window_language(c.stored, c.locale), c.language) << c.stored << " " << c.locale;
  }
  EXPECT_EQ(stopped_view_text("de").button, "Ansicht neu starten");
  EXPECT_EQ(stopped_view_text("xx").button, "Restart the view");
  // Every language the page offers has its own texts.
  for (const char* code : kLanguageCodes) {
    EXPECT_EQ(window_language(std::string("\"") + code + "\"", "C"), code);
    if (std::string(code) != "en") {
      EXPECT_NE(stopped_view_text(code).title, stopped_view_text("en").title) << code;
    }
  }
}

TEST(StoppedView, ReadsTheStoredLanguageFromTheSettingsFile) {
  test::TempFolder home;
  FolderInputs folders;
  folders.home = home.path();
  folders.xdg_data_home = home.path() + "/data";
  auto dir = resolve_base_directory(BaseDirectory::AppData, folders);
  ASSERT_TRUE(dir);
  EXPECT_EQ(window_language(folders, "fr_FR.UTF-8"), "fr") << "no settings file";
  std::filesystem::create_directories(*dir);
  const auto settings = [&](const std::string& content) { std::ofstream(*dir + "/settings.json") << content; };
  settings(R"({"language":"de"})");
  EXPECT_EQ(window_language(folders, "fr_FR.UTF-8"), "de");
  settings("not json");
  EXPECT_EQ(window_language(folders, "fr_FR.UTF-8"), "fr") << "an unreadable settings file";
}

}  // namespace
}  // namespace km::shell
