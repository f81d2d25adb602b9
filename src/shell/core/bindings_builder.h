#pragma once

#include <vector>

#include "wire/command_description.h"
#include "wire/type_description.h"
#include "shell/core/ipc_router.h"

namespace km::shell {

// The program's commands as start-up hands them over: the invoke handler that runs them and the
// function that describes the same commands for the page's bindings.
struct CommandSet {
  InvokeHandler invoke;
  std::vector<CommandDescription> (*catalog)(TypeCollection& types) = nullptr;
};

// Holds the catalogue of the commands and the types it names while the shell starts. The page's
// call layer is generated from the same catalogue when the program is built, so nothing reads
// it at run time: start-up drops the builder in the shell's setup hook. The program declares no
// typed events, so the builder has none to mount there.
class BindingsBuilder {
 public:
  // Calls `commands.catalog` once, with the builder's own type collection.
  explicit BindingsBuilder(CommandSet commands);

  // The invoke handler handed in; empty after the first call.
  InvokeHandler take_invoke_handler();

  const TypeCollection& types() const { return types_; }
  const std::vector<CommandDescription>& commands() const { return commands_; }

 private:
  TypeCollection types_;
  std::vector<CommandDescription> commands_;
  InvokeHandler invoke_;
};

}  // namespace km::shell
