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

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace km
