#include "wire/wire_schema.h"

namespace km {

// The column is that of the `line` member, which each statement indents by two.
std::string wire_site(int line) { return "commands/records.h:" + std::to_string(line) + ":3"; }

}  // namespace km
