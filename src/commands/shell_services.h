#pragma once

#include <memory>
#include <optional>
#include <string>

#include "error/result.h"

namespace km {

class JsonStore;

// What the commands need of the desktop shell and its plug-ins. The shell implements it; tests and
// the command-line harness fake it. Every member may be called from any worker thread at the same
// time as any other.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Shows the native folder dialog with its default settings and blocks the calling thread until
  // the user closes it. The picked folder's local path, or nullopt when the user cancelled.
  virtual std::optional<std::string> pick_folder() = 0;

  // The folder in which the store files ("settings.json", "onboarding.json",
  // "recent-files.json") live; or an IoError with the shell's text.
  virtual Result<std::string> app_data_dir() = 0;

  // The live store of `file_name` (a bare name such as "settings.json") in the application data
  // folder: loaded from its file the first time it is asked for, empty when the file does not
  // exist, and the same object for every later call, so that every user of the file shares one
  // in-memory content. An IoError with the store's text when it cannot be loaded. StoreRegistry
  // (storage/json_store.h) implements this for a folder.
  virtual Result<std::shared_ptr<JsonStore>> open_store(const std::string& file_name) = 0;
};

}  // namespace km
