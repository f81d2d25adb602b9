#include "commands/dispatcher.h"

#include <array>
#include <exception>
#include <thread>

#include "commands/context.h"
#include "commands/editing.h"
#include "commands/export.h"
#include "commands/files.h"
#include "commands/merging.h"
#include "commands/settings.h"
#include "commands/task_pool.h"

namespace km {
namespace {

enum class Runs { AtOnce, OnWorker, OnBlockingExecutor };

struct CommandEntry {
  std::string_view name;
  CommandBody body;  // null for the two answered at once
  Runs runs;
  // The AppError variant of a fault that is no AppError (an exception): the kind the command
  // reports for its own failures.
  AppError::Kind fault_kind;
};

using K = AppError::Kind;

// In the order of the command catalogue.
constexpr std::array<CommandEntry, 22> kCommands = {{
    {"claim_analytics_launch", nullptr, Runs::AtOnce, K::EditError},
    {"self_updates_enabled", nullptr, Runs::AtOnce, K::EditError},
    {"migrate_direct_data", run_migrate_direct_data, Runs::OnBlockingExecutor, K::IoError},
    {"import_file", run_import_file, Runs::OnWorker, K::IoError},
    {"export_file", run_export_file, Runs::OnWorker, K::IoError},
    {"list_files", run_list_files, Runs::OnWorker, K::EditError},
    {"close_file", run_close_file, Runs::OnWorker, K::EditError},
    {"get_track_data", run_get_track_data, Runs::OnWorker, K::EditError},
    {"trim_track", run_trim_track, Runs::OnWorker, K::EditError},
    {"crop_track", run_crop_track, Runs::OnWorker, K::EditError},
    {"split_track", run_split_track, Runs::OnWorker, K::EditError},
    {"detect_spikes", run_detect_spikes, Runs::OnWorker, K::EditError},
    {"remove_points", run_remove_points, Runs::OnWorker, K::EditError},
    {"update_metadata", run_update_metadata, Runs::OnWorker, K::EditError},
    {"shift_timestamps", run_shift_timestamps, Runs::OnWorker, K::EditError},
    {"undo_edit", run_undo_edit, Runs::OnWorker, K::EditError},
    {"redo_edit", run_redo_edit, Runs::OnWorker, K::EditError},
    {"get_undo_redo_state", run_get_undo_redo_state, Runs::OnWorker, K::EditError},
    {"undo_split", run_undo_split, Runs::OnWorker, K::EditError},
    {"preview_merge", run_preview_merge, Runs::OnWorker, K::EditError},
    {"merge_tracks", run_merge_tracks, Runs::OnWorker, K::EditError},
    {"undo_merge", run_undo_merge, Runs::OnWorker, K::EditError},
}};

const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : kCommands)
    if (entry.name == name) return &entry;  // length first, then bytes
  return nullptr;
}

std::atomic<bool> g_analytics_launch_claimed{false};

std::size_t default_workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 2 ? 2 : n;
}

// A reply function that throws must not take a worker down, and is not called again.
void deliver(const ReplyFn& reply, CommandReply value) noexcept {
  try {
    if (reply) reply(std::move(value));
  } catch (...) {
  }
}

}  // namespace

struct CommandDispatcher::Impl {
  Impl(AppState& s, ShellServices& sv, DispatcherOptions o)
      : state(s),
        services(sv),
        options(std::move(o)),
        claimed(options.analytics_launch_claimed ? options.analytics_launch_claimed : &g_analytics_launch_claimed),
        blocking(options.blocking_threads == 0 ? 1 : options.blocking_threads),
        workers(options.worker_threads == 0 ? default_workers() : options.worker_threads) {}

  void run(const CommandEntry& entry, const CommandRequest& request) noexcept {
    CommandReply reply{false, {}};
    try {
      ArgReader args(entry.name, request.args_json);
      const CommandContext context{entry.name, request.args_json, state, services, options.on_state_locked,
                                   request.stream.get()};
      reply = entry.body(context, args);
    } catch (const std::exception& e) {
      reply = fault_reply(entry, e.what());
    } catch (...) {
      reply = fault_reply(entry, "unknown exception");
    }
    deliver(request.reply, std::move(reply));
  }

  static CommandReply fault_reply(const CommandEntry& entry, const char* what) noexcept {
    try {
      const std::string text = "Internal error in " + std::string(entry.name) + ": " + what;
      return error_reply(entry.fault_kind == K::IoError ? AppError::io(text) : AppError::edit(text));
    } catch (...) {
      return CommandReply{false, "{\"EditError\":\"Internal error\"}"};
    }
  }

  AppState& state;
  ShellServices& services;
  DispatcherOptions options;
  std::atomic<bool>* claimed;
  // Declared last so that they are drained and joined first, while the rest is still alive.
  TaskPool blocking;
  TaskPool workers;
};

CommandDispatcher::CommandDispatcher(AppState& state, ShellServices& services, DispatcherOptions options)
    : impl_(std::make_unique<Impl>(state, services, std::move(options))) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::is_command(std::string_view name) { return find_command(name) != nullptr; }

bool CommandDispatcher::dispatch_command(CommandRequest request) {
  const CommandEntry* entry = find_command(request.name);
  if (entry == nullptr) return false;

  if (entry->runs == Runs::AtOnce) {
    if (entry->name == "claim_analytics_launch") {
      const bool was_claimed = impl_->claimed->exchange(true, std::memory_order_seq_cst);
      deliver(request.reply, CommandReply{true, was_claimed ? "false" : "true"});
    } else {
      deliver(request.reply, CommandReply{true, "true"});
    }
    return true;
  }

  Impl* impl = impl_.get();
  TaskPool& pool = entry->runs == Runs::OnBlockingExecutor ? impl->blocking : impl->workers;
  ReplyFn reply = request.reply;  // kept for the one failure that leaves no task to reply
  try {
    pool.post([impl, entry, request = std::move(request)] { impl->run(*entry, request); });
  } catch (const std::exception& e) {
    deliver(reply, Impl::fault_reply(*entry, e.what()));
  }
  return true;
}

}  // namespace km
