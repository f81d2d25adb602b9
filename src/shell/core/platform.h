#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/platform_info.h"

namespace km::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::vector<DialogFilter> filters;
  std::string default_path;
  std::string title;
};

struct SaveDialogOptions {
  std::vector<DialogFilter> filters;
  std::string default_path;
  std::string title;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::Info;
  bool ask = false;  // a question with yes/no (ask, confirm) rather than a plain message
  std::string ok_label;
  std::string cancel_label;
};

// What the plug-ins need of the windowing toolkit: implemented by a backend (GTK here). Every
// member is called on the main (event-loop) thread, except post_to_main, which any thread may
// call. Callbacks run on the main thread, exactly once.
class ShellPlatform {
 public:
  virtual ~ShellPlatform() = default;

  // Paths picked, or nullopt when the user cancelled.
  virtual void open_dialog(const OpenDialogOptions& options,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<std::string>)> done) = 0;
  // true for "OK"/"Yes".
  virtual void message_dialog(const MessageDialogOptions& options, std::function<void(bool)> done) = 0;

  // Opens `url` with the system's default handler; an error text, or empty on success.
  virtual std::string open_uri(const std::string& url) = 0;
  // Shows the file in the file manager; an error text, or empty on success.
  virtual void reveal_item(const std::string& path, std::function<void(std::string error)> done) = 0;

  // Runs `script` in the main window's page (event delivery).
  virtual void run_page_script(const std::string& script) = 0;

  // Starts a new instance of the application, then ends this one.
  virtual void restart() = 0;
  virtual void exit(int code) = 0;

  // The POSIX locale of messages, e.g. "de_DE.UTF-8".
  virtual std::string posix_locale() = 0;
  virtual FolderInputs folder_inputs() = 0;
  // The kernel release, for the os plug-in's version.
  virtual std::string os_version() = 0;

  // Queues `fn` to run on the main thread.
  virtual void post_to_main(std::function<void()> fn) = 0;
};

}  // namespace km::shell
