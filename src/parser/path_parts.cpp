/*
 * Splits a path into file name, stem and extension by text alone, without asking the file system.
 * Extension and stem both start from the file name, so a path without one has neither. The results
 * are views into the caller's path and last only as long as its characters.
 */
#include "parser/path_parts.h"

namespace km {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

struct NameSplit {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

NameSplit split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // Only the last dot counts: "a.tar.gz" splits into "a.tar" and "gz".
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
  while (true) {
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1])) --start;
    const std::string_view component = path.substr(start);
    if (component == ".") {
      if (start == 0) return std::nullopt;
      // "a/b/." is cut to "a/b/", and the next round yields "b".
      path = path.substr(0, start);
      continue;
    }
    if (component == "..") return std::nullopt;
    // A drive counts only at the very start; "x/C:" yields "C:".
    if (start == 0 && component.size() == 2 && component[1] == ':' &&
        ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z')))
      return std::nullopt;
    return component;
  }
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_name(*name).extension;
}

std::optional<std::string_view> path_file_stem(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return split_name(*name).stem;
}

}  // namespace km
