#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace km::shell {

// A run of whole elements of a JSON array: `text.substr(begin, end - begin)` holds them with the
// commas between them, without the brackets, so that "[" + run + "]" is an array text again.
struct ArrayPart {
  std::size_t begin, end;
};

// Cuts the JSON array `text` (white space around it allowed) into runs of whole top-level
// elements of at least `target` bytes each (the last may be shorter), in order, so that a very
// large reply can be parsed a piece at a time. An empty array gives one empty run. Nothing when
// `text` is not an array or its brackets or strings do not close; the elements themselves are
// not checked (the parser of each run does that). Runs in one pass, without recursion.
std::optional<std::vector<ArrayPart>> json_array_parts(std::string_view text, std::size_t target);

}  // namespace km::shell
