#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/platform.h"

namespace km::shell {

// What a test build answers in place of a person at the machine. Each empty member keeps the
// real behaviour.
struct ScriptedAnswers {
  // A file holding a JSON array of answers, taken from the front one at a time by each file,
  // folder or message dialog (the file is read at each call and rewritten without the answer it
  // gave, so a test may refill it between the steps of a flow):
  //   {"dialog":"open","paths":["/a.gpx","/b.fit"]}   a file dialog; a single pick takes the first
  //   {"dialog":"save","path":"/out.gpx"}
  //   {"dialog":"folder","path":"/exports"}
  //   {"dialog":"message","answer":true}             message, ask and confirm
  //   {"dialog":"open"|"save"|"folder"|"message","cancel":true}
  // A missing file or an empty array opens the real dialog. An answer for another kind of dialog
  // than the one asked cancels it, and the log says so.
  std::string dialog_answers_file;
  // A file to which every dialog, reveal and restart is appended as one JSON object per line
  // ({"call":"open_dialog",...}, {"call":"reveal_item","path":...}, {"call":"restart"}); when set,
  // reveal and restart are only written down, so that no file manager opens and the process
  // that a test drives stays the one it drives.
  std::string record_file;
  // The resource folder ("resources/demo-track.gpx" is resolved below it) instead of the
  // executable's own.
  std::string resource_folder;
};

// A platform that answers from ScriptedAnswers and passes everything else to `inner`, which
// must outlive it. The same threading rules as ShellPlatform.
class ScriptedPlatform final : public ShellPlatform {
 public:
  ScriptedPlatform(ShellPlatform& inner, ScriptedAnswers answers);

  void open_dialog(const OpenDialogOptions& options,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<std::string>)> done) override;
  void message_dialog(const MessageDialogOptions& options, std::function<void(bool)> done) override;
  std::string open_uri(const std::string& url) override { return inner_.open_uri(url); }
  void reveal_item(const std::string& path, std::function<void(std::string error)> done) override;
  void run_page_script(const std::string& script) override { inner_.run_page_script(script); }
  void restart() override;
  void exit(int code) override { inner_.exit(code); }
  std::string posix_locale() override { return inner_.posix_locale(); }
  FolderInputs folder_inputs() override;
  std::string os_version() override { return inner_.os_version(); }
  void post_to_main(std::function<void()> fn) override { inner_.post_to_main(std::move(fn)); }

 private:
  struct Answer {
    bool cancel = false;
    std::vector<std::string> paths;
    bool yes = false;
    std::string error;  // why a malformed or mismatched answer cancelled the dialog
  };
  // The front answer when the queue holds one, removed from the file; nullopt: ask a person.
  // `kind` is "open", "save", "folder" or "message".
  std::optional<Answer> take_answer(const std::string& kind);
  // Appends one line of JSON when a record file is set.
  void record(const std::string& json_line);

  ShellPlatform& inner_;
  ScriptedAnswers answers_;
  std::mutex mutex_;
};

}  // namespace km::shell
