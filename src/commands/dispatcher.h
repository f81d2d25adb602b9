#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/reply.h"
#include "json/json_memory.h"

namespace km {

class AppState;
class ShellServices;

// `args_json` is the JSON object of the camelCase argument keys; an empty text counts as {}.
// `stream`, when there is one, may take a long result in runs (ReplyStream) before `reply` is
// called. `args`, when set, is that object as a caller parsed it already from a message of its
// own (the shell's router); it is read in place of `args_json`, which is then empty, and taken as
// its text would be.
struct CommandRequest {
  std::string name;
  std::string args_json;
  ReplyFn reply;
  std::shared_ptr<ReplyStream> stream = nullptr;
  std::shared_ptr<const JsonDocument> args = nullptr;
};

struct DispatcherOptions {
  // Threads that run the commands; 0 chooses by the machine (at least 2).
  std::size_t worker_threads = 0;
  // Threads for blocking work (the folder dialog of the settings migration), kept apart from the
  // workers so an open dialog never holds up other commands.
  std::size_t blocking_threads = 2;
  // The claim flag of claim_analytics_launch. Null means the process-wide flag; tests pass their
  // own so each starts from "not yet claimed". Must outlive the dispatcher.
  std::atomic<bool>* analytics_launch_claimed = nullptr;
  // Called with the command's name and argument text right after a command takes the AppState
  // lock; empty in the application. Tests use it to make a command fail while it holds the lock
  // and to see the order in which commands took it.
  std::function<void(std::string_view name, std::string_view args_json)> on_state_locked;
  // Threads that run the imports, kept apart from the workers: reading and parsing a large file
  // takes seconds, and the quick commands are answered meanwhile however many imports run. 0
  // chooses by the machine, as for the workers.
  std::size_t import_threads = 0;
  // Called with the command's name and argument text on the thread that runs it, before it
  // starts; empty in the application. Tests hold commands there to see which others go on.
  std::function<void(std::string_view name, std::string_view args_json)> on_task_begun;
};

// The invoke handler of the shell. Matches the 22 command names exactly (case-sensitive, no
// trimming), answers claim_analytics_launch and self_updates_enabled on the calling thread, and
// runs every other command as a task on its own pool of worker threads (imports on a pool of
// their own). A task reads its arguments, takes the AppState lock once for its body, builds its
// reply record under the lock and writes the JSON after releasing it. Every taken request is
// replied to exactly once, also when its command fails unexpectedly; the AppState lock is never
// left held. A command, or its reply, that runs out of memory is answered with the command's
// error "Not enough memory to <what>." (for example "Not enough memory to trim the track."), as
// is a reply the reply function could not take; that answer needs no memory of its own. A command
// answered so has changed nothing, with one exception: a point edit, undo or redo whose reply and
// whose taking back both keep finding no memory (the taking back copies points) stays made.
//
// `state` and `services` must outlive the dispatcher. dispatch_command() may be called from any thread.
class CommandDispatcher {
 public:
  CommandDispatcher(AppState& state, ShellServices& services, DispatcherOptions options = {});
  // Runs every request already taken to its reply, then joins the threads.
  ~CommandDispatcher();

  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // True when `request.name` is one of the 22 commands: the request is then answered (now, or
  // later from a worker). False for any other name: nothing runs, `request.reply` is not called,
  // and the shell answers with its own not-found refusal (not_found_text).
  bool dispatch_command(CommandRequest request);

  // Whether `name` is one of the 22 command names.
  static bool is_command(std::string_view name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace km
