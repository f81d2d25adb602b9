#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/shell_services.h"
#include "storage/json_store.h"

namespace km::test {

// The shell as the commands see it: a scripted folder dialog, an application data folder and the
// stores of that folder. `store_hook`, when set, answers open_store instead of the registry.
class FakeShell : public ShellServices {
 public:
  std::optional<std::string> picked;
  std::optional<std::string> app_data;
  std::atomic<int> picks{0};
  std::function<Result<std::shared_ptr<JsonStore>>(const std::string&)> store_hook;
  // When set, answers the dialog instead of `picked` (for example by blocking until released).
  std::function<std::optional<std::string>()> pick_hook;

  std::optional<std::string> pick_folder() override {
    ++picks;
    if (pick_hook) return pick_hook();
    return picked;
  }
  Result<std::string> app_data_dir() override {
    if (!app_data) return AppError::io("no application data folder");
    return *app_data;
  }
  Result<std::shared_ptr<JsonStore>> open_store(const std::string& file_name) override {
    if (store_hook) return store_hook(file_name);
    std::lock_guard lock(mutex_);
    if (!app_data) return AppError::io("no application data folder");
    if (!registry_) registry_ = std::make_unique<StoreRegistry>(*app_data);
    return registry_->open(file_name);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<StoreRegistry> registry_;
};

}  // namespace km::test
