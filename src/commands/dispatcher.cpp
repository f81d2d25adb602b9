#include "commands/dispatcher.h"

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "commands/catalog.h"
#include "commands/context.h"
#include "commands/task_pool.h"
#include "prefault/helper_threads.h"

namespace km {
namespace {

std::atomic<bool> g_analytics_launch_claimed{false};

std::size_t default_workers() {
  const std::size_t n = processor_count();
  return n < 2 ? 2 : n;
}

// The error reply of a command that ran out of memory, or whose reply did: its text copied when
// there is memory for the copy, else straight from static storage.
CommandReply shortage_reply(const CommandRow& entry) noexcept {
  const std::string_view text = shortage_json(entry);
  try {
    return CommandReply{false, std::string(text)};
  } catch (...) {
    return static_error_reply(text);
  }
}

// Hands `value` over; should the reply function fail to (its copy of a long text may find no
// memory), it gets the short error reply in its place, so that the caller never waits for ever.
// A reply function that throws must not take a worker down.
void deliver(const CommandRow& entry, const ReplyFn& reply, CommandReply value) noexcept {
  if (!reply) return;
  CommandReply fallback = shortage_reply(entry);  // built first: there may be no memory afterwards
  try {
    reply(std::move(value));
    return;
  } catch (...) {
  }
  try {
    reply(std::move(fallback));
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
        workers(options.worker_threads == 0 ? default_workers() : options.worker_threads),
        importers(options.import_threads == 0 ? default_workers() : options.import_threads) {}

  TaskPool& pool_for(Runs runs) {
    switch (runs) {
      case Runs::OnBlockingExecutor: return blocking;
      case Runs::OnImporter: return importers;
      default: return workers;
    }
  }

  void run(const CommandRow& entry, const CommandRequest& request) noexcept {
    CommandReply reply{false, {}};
    try {
      if (options.on_task_begun) options.on_task_begun(entry.name, request.args_json);
      std::optional<ArgReader> args;
      if (request.args) args.emplace(entry.name, *request.args);
      else args.emplace(entry.name, request.args_json);
      const CommandContext context{entry.name, request.args_json, state, services, options.on_state_locked,
                                   *claimed, request.stream.get()};
      reply = entry.body(context, *args);
    } catch (const std::bad_alloc&) {
      reply = shortage_reply(entry);
    } catch (const std::length_error&) {
      reply = shortage_reply(entry);
    } catch (const std::exception& e) {
      reply = fault_reply(entry, e.what());
    } catch (...) {
      reply = fault_reply(entry, "unknown exception");
    }
    deliver(entry, request.reply, std::move(reply));
  }

  static CommandReply fault_reply(const CommandRow& entry, const char* what) noexcept {
    try {
      const std::string text = "Internal error in " + std::string(entry.name) + ": " + what;
      return error_reply(entry.fault_kind == AppError::Kind::IoError ? AppError::io(text) : AppError::edit(text));
    } catch (...) {
      return static_error_reply(R"({"EditError":"Internal error"})");
    }
  }

  AppState& state;
  ShellServices& services;
  DispatcherOptions options;
  std::atomic<bool>* claimed;
  // Declared last so that they are drained and joined first, while the rest is still alive.
  TaskPool blocking;
  TaskPool workers;
  TaskPool importers;
};

CommandDispatcher::CommandDispatcher(AppState& state, ShellServices& services, DispatcherOptions options)
    : impl_(std::make_unique<Impl>(state, services, std::move(options))) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::is_command(std::string_view name) { return find_command(name) != nullptr; }

bool CommandDispatcher::dispatch_command(CommandRequest request) {
  const CommandRow* entry = find_command(request.name);
  if (entry == nullptr) return false;

  if (entry->runs == Runs::AtOnce) {
    impl_->run(*entry, request);
    return true;
  }

  Impl* impl = impl_.get();
  TaskPool& pool = impl->pool_for(entry->runs);
  ReplyFn reply;  // kept for the one failure that leaves no task to reply
  try {
    reply = request.reply;
  } catch (...) {
    deliver(*entry, request.reply, shortage_reply(*entry));
    return true;
  }
  try {
    pool.post([impl, entry, request = std::move(request)] { impl->run(*entry, request); });
  } catch (const std::bad_alloc&) {
    deliver(*entry, reply, shortage_reply(*entry));
  } catch (const std::exception& e) {
    deliver(*entry, reply, Impl::fault_reply(*entry, e.what()));
  }
  return true;
}

}  // namespace km
