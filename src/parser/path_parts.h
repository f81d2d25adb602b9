#pragma once

#include <optional>
#include <string_view>

namespace km {

// The last component of a path: "/" and "\" both separate, trailing separators and "." components
// are ignored. Empty when the path is only separators, a drive ("C:"), empty, or ends in "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The part of the file name after its last dot. Empty optional when there is no file name, no dot,
// or the only dot is the first character; an empty view for a name ending in a dot.
std::optional<std::string_view> path_extension(std::string_view path);

// The file name without its extension and the dot before it; the whole name when there is no
// extension. Empty optional when there is no file name.
std::optional<std::string_view> path_file_stem(std::string_view path);

}  // namespace km
