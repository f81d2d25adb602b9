/*
 * Stands in for the shell's platform layer by keeping each request in a public list and answering
 * from public fields. A test sets the answers and folder values first, runs the code under test,
 * then inspects the lists. Callbacks run inside the call that receives them, so no event loop is
 * needed and results are there once the call returns.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/core/platform.h"

namespace km::shell::test {

// A backend that records what the plug-ins ask of it and answers dialogs with canned choices.
class FakePlatform : public ShellPlatform {
 public:
  // Unset by default, so the callback receives nullopt until a test assigns paths.
  std::optional<std::vector<std::string>> open_answer;
  std::optional<std::string> save_answer;
  bool message_answer = true;
  std::vector<OpenDialogOptions> open_requests;
  std::vector<SaveDialogOptions> save_requests;
  std::vector<MessageDialogOptions> messages;
  std::vector<std::string> opened_uris;
  std::vector<std::string> revealed;
  std::vector<std::string> page_scripts;
  int restarts = 0;
  std::string locale = "C";
  FolderInputs folders;

  void open_dialog(const OpenDialogOptions& o, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    open_requests.push_back(o);
    done(open_answer);
  }
  void save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) override {
    save_requests.push_back(o);
    done(save_answer);
  }
  void message_dialog(const MessageDialogOptions& o, std::function<void(bool)> done) override {
    messages.push_back(o);
    done(message_answer);
  }
  std::string open_uri(const std::string& url) override {
    opened_uris.push_back(url);
    // The empty string is returned whatever the URL.
    return {};
  }
  void reveal_item(const std::string& path, std::function<void(std::string)> done) override {
    revealed.push_back(path);
    done({});
  }
  void run_page_script(const std::string& script) override { page_scripts.push_back(script); }
  void restart() override { ++restarts; }
  // Does nothing, so the test process survives and control returns to the caller.
  void exit(int) override {}
  std::string posix_locale() override { return locale; }
  FolderInputs folder_inputs() override { return folders; }
  std::string os_version() override { return "6.1.0"; }
  // Runs `fn` before returning, on the calling thread; nothing is queued or reordered.
  void post_to_main(std::function<void()> fn) override { fn(); }
};

}  // namespace km::shell::test
