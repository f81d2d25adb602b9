#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace km {

// One reply to one request of the page, from a command or from a shell plug-in.
//   ok == true:  `json` is the compact JSON text of the result (null for close_file).
//   ok == false: `json` is the JSON text of the failure: either the AppError object, with its one
//                key (for example {"TrackNotFound":"track_9"}), or, when the request was refused
//                before any command code ran (unknown name, missing or ill-typed argument), a
//                JSON string whose plain text says why.
struct CommandReply {
  bool ok;
  std::string json;
};

// One-shot: called exactly once per taken request, from whatever thread finished it.
using ReplyFn = std::function<void(CommandReply)>;

// A result: `json` is its compact JSON text.
inline CommandReply ok_reply(std::string json) { return CommandReply{true, std::move(json)}; }
// A failure carrying the AppError object.
CommandReply error_reply(const AppError& error);
// A refusal: a failure whose JSON is the string `text`.
CommandReply refusal(std::string_view text);

// "Command <name> not found": the refusal text of a name that neither a command nor a plug-in
// answers.
std::string not_found_text(std::string_view name);

}  // namespace km
