#pragma once

#include <optional>
#include <string>

#include "storage/json_store.h"

namespace km {

// What the commands need of the desktop shell and its plug-ins: the application data folder with
// its stores, and the folder dialog. The shell implements it; tests and the command-line harness
// fake it. Every member may be called from any worker thread at the same time as any other.
class ShellServices : public StoreFolder {
 public:
  // Shows the native folder dialog with its default settings and blocks the calling thread until
  // the user closes it. The picked folder's local path, or nullopt when the user cancelled.
  virtual std::optional<std::string> pick_folder() = 0;
};

}  // namespace km
