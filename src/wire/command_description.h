#pragma once

// A command as the page's bindings describe it (catalog.h builds these from its rows): what the
// generated call layer needs to call it and to type its answer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/type_description.h"

namespace km {

struct ArgumentDescription {
  std::string_view name;  // snake_case; travels under its camelCase form
  DescribedType type;
};

struct CommandDescription {
  std::string_view name;
  std::string_view doc;  // lines joined by line feeds; every non-empty line begins with one space
  bool is_async = true;
  std::optional<std::string_view> deprecation;
  std::vector<ArgumentDescription> arguments;  // in parameter order; shell-supplied ones left out
  DescribedType result;
  std::optional<DescribedType> error;  // absent for the commands answered at once
};

// "track_id" -> "trackId", "part1_id" -> "part1Id": each underscore dropped, the next character
// upper-cased.
std::string camel_case(std::string_view snake);

}  // namespace km
