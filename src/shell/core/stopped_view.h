#pragma once

#include <string_view>

#include "shell/core/platform_info.h"

namespace km::shell {

// The message shown in place of a page whose web process died again right after a restart. The
// page is gone by then, so the shell says it itself, in the language the page was in.
struct StoppedViewText {
  std::string_view title;
  std::string_view detail;
  std::string_view button;
};

// The language the page starts in, by the page's own rule: the one stored under "language" in
// the settings (`stored_json`, the compact JSON text of that value, empty when there is none) if
// it is one of ours, else the system locale's if it is, else "en".
std::string_view window_language(std::string_view stored_json, std::string_view posix_locale);

// The same, reading the settings file in the application data folder of `folders`; a settings
// file that cannot be read counts as none.
std::string_view window_language(const FolderInputs& folders, std::string_view posix_locale);

// The message in `language` ("de", "en", "es" or "fr"); English for any other.
const StoppedViewText& stopped_view_text(std::string_view language);

}  // namespace km::shell
