/*
 * Converts snake_case names to camelCase in a single pass.
 */
#include "wire/command_description.h"

namespace km {

std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (const char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    // A digit also uses up the flag: "a_1b" gives "a1b".
    upper = false;
  }
  return out;
}

}  // namespace km
