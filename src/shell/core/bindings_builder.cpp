/*
 * Takes over the handler and calls the catalogue at construction; a null one leaves no commands.
 */
#include "shell/core/bindings_builder.h"

#include <utility>

namespace km::shell {

BindingsBuilder::BindingsBuilder(CommandSet commands) : invoke_(std::move(commands.invoke)) {
  if (commands.catalog != nullptr) commands_ = commands.catalog(types_);
}

// A moved-from std::function is left unspecified, so the exchange empties it explicitly.
InvokeHandler BindingsBuilder::take_invoke_handler() { return std::exchange(invoke_, nullptr); }

}  // namespace km::shell
