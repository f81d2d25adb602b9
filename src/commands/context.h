#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "commands/args.h"
#include "commands/reply.h"
#include "commands/shell_services.h"
#include "error/app_error.h"
#include "state/app_state.h"

namespace km {

// What one running command may use. The references outlive the command.
struct CommandContext {
  std::string_view name;
  std::string_view args_json;
  AppState& state;
  ShellServices& services;
  // DispatcherOptions::on_state_locked (dispatcher.h).
  const std::function<void(std::string_view, std::string_view)>& on_state_locked;
  // The claim flag of claim_analytics_launch (DispatcherOptions::analytics_launch_claimed).
  std::atomic<bool>& analytics_launch_claimed;
  // CommandRequest::stream; null when the caller takes every reply whole.
  ReplyStream* stream = nullptr;

  AppState::Guard lock() const {
    AppState::Guard guard = state.lock();
    if (on_state_locked) on_state_locked(name, args_json);
    return guard;
  }
};

// The body of one command: reads its arguments, does its work, and returns the reply. It may throw
// only for an internal fault, which the dispatcher reports.
using CommandBody = CommandReply (*)(const CommandContext& context, ArgReader& args);

}  // namespace km
