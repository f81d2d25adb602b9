#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace km::shell {

// The BCP 47 tag of a POSIX locale name ("de_DE.UTF-8" -> "de-DE", "sr_RS@latin" ->
// "sr-Latn-RS"). "C", "POSIX", their ".<codeset>" forms and the empty name give "en-US".
std::string bcp47_from_posix_locale(std::string_view posix);

// The folders the page may ask for by name.
enum class BaseDirectory { Document, Resource, AppData, AppLocalData, AppConfig, AppCache, Home, Temp, Download, Desktop };

// "Document" -> BaseDirectory::Document, ...; false for any other name.
bool parse_base_directory(std::string_view name, BaseDirectory& out);

// What folder resolution reads of the system, gathered by the backend so that the rule itself
// is plain code. Empty texts mean "not known".
struct FolderInputs {
  std::string home;
  std::string xdg_data_home;
  std::string xdg_config_home;
  std::string xdg_cache_home;
  std::string documents;  // the user's configured Documents folder
  std::string downloads;
  std::string desktop;
  std::string temp;
  std::string executable;  // the running executable's absolute path
  std::string resource_folder;  // test builds: the resource folder instead of the executable's
};

// The absolute folder, without a trailing "/". The application folders are the system folder
// joined with the application identifier; relative XDG variables are ignored, as the XDG rules
// say. The resource folder is the executable's folder unless `resource_folder` names one. An
// IoError when the inputs do not give an absolute folder.
Result<std::string> resolve_base_directory(BaseDirectory dir, const FolderInputs& in);

// `base` joined with the relative `path`; an IoError for an absolute path or one that climbs out
// with "..".
Result<std::string> join_below(const std::string& base, std::string_view path);

}  // namespace km::shell
