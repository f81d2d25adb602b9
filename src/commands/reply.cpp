/*
 * Builds command replies and reads their text back, wherever it is held. json_head chooses between
 * `json` and `static_json`; json_size and whole_json both start from it and add `more_json` in
 * order, so size and joined text agree.
 */
#include "commands/reply.h"

#include "commands/records.h"
#include "json/json_writer.h"

namespace km {

CommandReply error_reply(const AppError& error) { return CommandReply{false, app_error_to_json(error)}; }

CommandReply refusal(std::string_view text) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  write_string(writer, text);
  return CommandReply{false, json_text(buffer)};
}

std::string_view json_head(const CommandReply& reply) {
  // The view points into the reply's own text or static storage, so do not keep it beyond the
  // reply.
  return reply.json.empty() && !reply.static_json.empty() ? reply.static_json : std::string_view(reply.json);
}

std::size_t json_size(const CommandReply& reply) {
  std::size_t size = json_head(reply).size();
  for (const auto& piece : reply.more_json) size += piece.size();
  return size;
}

std::string whole_json(const CommandReply& reply) {
  if (reply.more_json.empty()) return std::string(json_head(reply));
  std::string text;
  text.reserve(json_size(reply));
  text += json_head(reply);
  for (const auto& piece : reply.more_json) text += piece;
  return text;
}

// Moves the pieces without joining them: {"[1,", "2]"} gives `json` "[1," and one entry in
// `more_json`.
CommandReply ok_reply(std::vector<std::string> pieces) {
  if (pieces.empty()) return CommandReply{true, {}};
  CommandReply reply{true, std::move(pieces.front())};
  reply.more_json.reserve(pieces.size() - 1);
  for (std::size_t i = 1; i < pieces.size(); ++i) reply.more_json.push_back(std::move(pieces[i]));
  return reply;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace km
