/*
 * Lets a command thread wait for a dialog run on the main thread, and opens stores in the
 * application data folder. If that folder was not resolved, no registry exists and opening a store
 * returns the folder's error.
 */
#include "shell/core/app_services.h"

#include <future>
#include <memory>

namespace km::shell {

AppShellServices::AppShellServices(ShellPlatform& platform)
    : platform_(platform), data_dir_(resolve_base_directory(BaseDirectory::AppData, platform.folder_inputs())) {
  if (data_dir_) stores_.emplace(*data_dir_);
}

std::optional<std::string> AppShellServices::pick_folder() {
  // Both callbacks share the promise, as std::promise cannot be copied. No answer or an empty list
  // becomes nullopt.
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = promise->get_future();
  platform_.post_to_main([this, promise] {
    OpenDialogOptions options;
    options.directory = true;
    platform_.open_dialog(options, [promise](std::optional<std::vector<std::string>> picked) {
      if (picked && !picked->empty()) promise->set_value(picked->front());
      else promise->set_value(std::nullopt);
    });
  });
  return answer.get();
}

Result<std::string> AppShellServices::app_data_dir() { return data_dir_; }

Result<std::shared_ptr<JsonStore>> AppShellServices::open_store(const std::string& file_name) {
  if (!stores_) return data_dir_.error();
  return stores_->open(file_name);
}

}  // namespace km::shell
