#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "wire/command_description.h"
#include "commands/context.h"
#include "wire/type_description.h"
#include "error/app_error.h"

namespace km {

// The catalogue of the commands: each of the 22 stated once, as one row that the dispatcher runs
// and the page's bindings are generated from.

enum class Runs {
  // On the calling thread, before dispatch_command returns.
  AtOnce,
  // As a task on the dispatcher's workers.
  OnWorker,
  // As a task on the threads kept for imports, apart from the workers: reading and parsing a
  // large file takes seconds, which no quick command waits for.
  OnImporter,
  // As a task on the threads kept for blocking work (a dialog), apart from the workers.
  OnBlockingExecutor,
};

// The description of a wire type, registering the named types it refers to (type_describer.h).
using DescribeFn = DescribedType (*)(TypeCollection& types);

struct ArgumentRow {
  std::string_view name;  // snake_case; travels under its camelCase form
  DescribeFn type = nullptr;
};

// The arguments of a row in parameter order, at most three.
class ArgumentRows {
 public:
  constexpr ArgumentRows() = default;
  constexpr ArgumentRows(std::initializer_list<ArgumentRow> rows) {
    for (const ArgumentRow& row : rows) rows_[size_++] = row;
  }
  constexpr const ArgumentRow* begin() const { return rows_.data(); }
  constexpr const ArgumentRow* end() const { return rows_.data() + size_; }
  constexpr std::size_t size() const { return size_; }

 private:
  std::array<ArgumentRow, 3> rows_{};
  std::size_t size_ = 0;
};

struct CommandRow {
  std::string_view name;
  CommandBody body;
  Runs runs;
  // The AppError variant of a fault that is no AppError (an exception): the kind the command
  // reports for its own failures.
  AppError::Kind fault_kind;
  // What "Not enough memory to ..." says could not be done, when the command or its reply runs
  // out of memory.
  std::string_view shortage;
  std::string_view doc;  // lines joined by line feeds; every non-empty line begins with one space
  ArgumentRows arguments;
  DescribeFn result;
};

// The row whose name is exactly `name` (case-sensitive, nothing trimmed); null for any other. Rows
// live as long as the program.
const CommandRow* find_command(std::string_view name);

// The JSON text of the error a row's command answers when it runs out of memory,
// {"EditError":"Not enough memory to <shortage>."} (IoError for a row whose fault_kind is IoError),
// in static storage. `row` is one that find_command gave.
std::string_view shortage_json(const CommandRow& row);

// The rows as the page's bindings describe them, in the order of the catalogue, with AppError as
// the error of every command run as a task. The reply records they name are registered in
// `types` on first mention. No run-time data is read, nothing fails.
std::vector<CommandDescription> command_catalog(TypeCollection& types);

}  // namespace km
