#pragma once

#include <vector>

#include "commands/type_description.h"

namespace km {

// The description of the 22 commands for the page's bindings, in the dispatcher's order: name,
// documentation, whether it runs as a task, the arguments the page sends (by native name; they
// travel under camel_case of it) and the result, with AppError as the error of every task. The
// reply records it names are registered in `types` on first mention. No run-time data is read,
// nothing fails; the dispatcher does not consult it.
std::vector<CommandDescription> command_catalog(TypeCollection& types);

}  // namespace km
