#pragma once

#include <optional>
#include <string>

#include "commands/shell_services.h"
#include "shell/core/platform.h"
#include "storage/json_store.h"

namespace km::shell {

// The shell's services for the commands, over a backend. `platform` must outlive this object.
// The application data folder is resolved once, at construction, on the main thread.
class AppShellServices final : public ShellServices {
 public:
  explicit AppShellServices(ShellPlatform& platform);

  // Blocks the calling thread until the folder dialog closes; must not be called on the main
  // thread, which runs the dialog.
  std::optional<std::string> pick_folder() override;
  Result<std::string> app_data_dir() override;
  Result<std::shared_ptr<JsonStore>> open_store(const std::string& file_name) override;

 private:
  ShellPlatform& platform_;
  Result<std::string> data_dir_;
  std::optional<StoreRegistry> stores_;
};

}  // namespace km::shell
