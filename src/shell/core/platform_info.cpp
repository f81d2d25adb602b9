/*
 * Turns raw system settings into what the page asks for: a language tag from a POSIX locale name,
 * and absolute folder paths from the texts in FolderInputs. For a folder, parse_base_directory
 * maps the page's name to a BaseDirectory, resolve_base_directory picks the configured path or a
 * fallback, and join_below appends a relative path after checking it. The functions work on their
 * arguments and constants alone and never look at the file system, so a returned folder need not
 * exist.
 */
#include "shell/core/platform_info.h"

#include <array>

#include "config/app_config.h"
#include "model/ascii.h"

namespace km::shell {

std::string bcp47_from_posix_locale(std::string_view posix) {
  std::string_view name = posix;
  std::string_view modifier;
  // The modifier stands last in a POSIX name, so it is cut before the codeset.
  // "uz_UZ.UTF-8@cyrillic" leaves "uz_UZ.UTF-8", then "uz_UZ", and ends as "uz-Cyrl-UZ".
  if (auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty() || name == "C" || name == "POSIX") return "en-US";
  std::string language, region;
  auto underscore = name.find('_');
  language = std::string(name.substr(0, underscore));
  if (underscore != std::string_view::npos) region = std::string(name.substr(underscore + 1));
  language = ascii_lowercase(language);
  region = ascii_uppercase(region);
  auto valid = [](const std::string& s, std::size_t lo, std::size_t hi) {
    if (s.size() < lo || s.size() > hi) return false;
    for (char c : s) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
  };
  // A malformed language gives up the whole tag, while a malformed region is merely left out
  // below.
  if (!valid(language, 2, 8)) return "en-US";
  std::string tag = language;
  // The script subtag must come between language and region. Other modifiers are dropped, so
  // "de_DE@euro" gives "de-DE".
  if (modifier == "latin") tag += "-Latn";
  else if (modifier == "cyrillic") tag += "-Cyrl";
  if (valid(region, 2, 3)) tag += "-" + region;
  return tag;
}

namespace {

struct DirectoryName {
  std::string_view name;
  BaseDirectory dir;
};

constexpr std::array<DirectoryName, 10> kDirectoryNames{{
    {"Document", BaseDirectory::Document},
    {"Resource", BaseDirectory::Resource},
    {"AppData", BaseDirectory::AppData},
    {"AppLocalData", BaseDirectory::AppLocalData},
    {"AppConfig", BaseDirectory::AppConfig},
    {"AppCache", BaseDirectory::AppCache},
    {"Home", BaseDirectory::Home},
    {"Temp", BaseDirectory::Temp},
    {"Download", BaseDirectory::Download},
    {"Desktop", BaseDirectory::Desktop},
}};

bool absolute(const std::string& p) { return !p.empty() && p.front() == '/'; }

// Drops trailing slashes but keeps a lone "/", so the root folder does not turn into an empty
// text.
std::string trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An XDG variable that is empty or relative counts as unset and falls back to the folder below
// home; the call fails only when home is not absolute either.
Result<std::string> xdg_or_home(const std::string& xdg, const FolderInputs& in, std::string_view below_home) {
  if (absolute(xdg)) return trimmed(xdg);
  if (!absolute(in.home)) return AppError::io("The home folder is not known");
  return trimmed(in.home) + "/" + std::string(below_home);
}

// Passes an error from the base folder through unchanged, so calls can be nested without a check
// in between.
Result<std::string> with_identifier(Result<std::string> base) {
  if (!base) return base;
  return *base + "/" + std::string(config::kIdentifier);
}

Result<std::string> user_dir(const std::string& configured, const FolderInputs& in, std::string_view fallback) {
  if (absolute(configured)) return trimmed(configured);
  if (!absolute(in.home)) return AppError::io("The home folder is not known");
  return trimmed(in.home) + "/" + std::string(fallback);
}

}  // namespace

// Matches the exact, case-sensitive name. `out` is written only on success, so a caller must test
// the result before using it.
bool parse_base_directory(std::string_view name, BaseDirectory& out) {
  for (const auto& d : kDirectoryNames) {
    if (d.name == name) {
      out = d.dir;
      return true;
    }
  }
  return false;
}

Result<std::string> resolve_base_directory(BaseDirectory dir, const FolderInputs& in) {
  switch (dir) {
    case BaseDirectory::Document: return user_dir(in.documents, in, "Documents");
    case BaseDirectory::Download: return user_dir(in.downloads, in, "Downloads");
    case BaseDirectory::Desktop: return user_dir(in.desktop, in, "Desktop");
    case BaseDirectory::Resource: {
      if (absolute(in.resource_folder)) return trimmed(in.resource_folder);
      // The folder is the text before the last slash: "/opt/x/app" gives "/opt/x". For "/app" that
      // text would be empty, hence the separate case for slash 0.
      auto slash = in.executable.rfind('/');
      if (!absolute(in.executable) || slash == std::string::npos) {
        return AppError::io("The executable's folder is not known");
      }
      return slash == 0 ? std::string("/") : in.executable.substr(0, slash);
    }
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData: return with_identifier(xdg_or_home(in.xdg_data_home, in, ".local/share"));
    case BaseDirectory::AppConfig: return with_identifier(xdg_or_home(in.xdg_config_home, in, ".config"));
    case BaseDirectory::AppCache: return with_identifier(xdg_or_home(in.xdg_cache_home, in, ".cache"));
    case BaseDirectory::Home:
      if (!absolute(in.home)) return AppError::io("The home folder is not known");
      return trimmed(in.home);
    case BaseDirectory::Temp: return absolute(in.temp) ? trimmed(in.temp) : std::string("/tmp");
  }
  return AppError::io("Unknown folder");
}

Result<std::string> join_below(const std::string& base, std::string_view path) {
  if (path.empty()) return base;
  if (path.front() == '/') return AppError::io("The path must be relative: " + std::string(path));
  std::size_t start = 0;
  // Compares whole components, so "a/../b" is refused but "a..b" passes. The bound is <= so that a
  // start equal to the size, as after the final slash of "a/", is still a valid empty component.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") {
      return AppError::io("The path must stay inside its folder: " + std::string(path));
    }
    start = end + 1;
  }
  // A base of "/" is left out here, as it would otherwise give "//name".
  return (base == "/" ? std::string() : base) + "/" + std::string(path);
}

}  // namespace km::shell
