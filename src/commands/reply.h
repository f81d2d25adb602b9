#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.h"

namespace km {

// One reply to one request of the page, from a command or from a shell plug-in.
//   ok == true:  `json` is the compact JSON text of the result (null for close_file).
//   ok == false: `json` is the JSON text of the failure: either the AppError object, with its one
//                key (for example {"TrackNotFound":"track_9"}), or, when the request was refused
//                before any command code ran (unknown name, missing or ill-typed argument), a
//                JSON string whose plain text says why.
// A long result may be held in pieces, `json` first and then each of `more_json` in order, whose
// concatenation is the text: joining them would copy hundreds of megabytes into fresh memory only
// to copy them once more on the way to the page.
//
// A result handed to the request's ReplyStream instead has `streamed` set and no text here.
//
// The reply of last resort, when memory ran short even for an error's text, has its text in static
// storage, `static_json`, and `json` empty; json_head() gives whichever holds the text.
struct CommandReply {
  bool ok;
  std::string json;
  std::vector<std::string> more_json = {};
  bool streamed = false;
  std::string_view static_json = {};
};

// Where a command may hand a long array result while it is still writing it, a run of elements at
// a time, each run as an array text of its own, in order: the elements of all runs make the
// value. The shell sends each run on at once, so that the page parses the first runs while the
// command writes the rest. A command that handed over any run returns streamed_reply() and never
// a result of its own; its failure, should one follow, is replied as usual. run() may be called
// from any thread, never from two at once.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  virtual void run(std::string array_text) = 0;
};

// The reply's text, or its first piece when it is held in pieces.
std::string_view json_head(const CommandReply& reply);
// The size of the reply's whole text, and that text in one string (a copy when it is in pieces).
std::size_t json_size(const CommandReply& reply);
std::string whole_json(const CommandReply& reply);

// One-shot: called once per taken request, from whatever thread finished it. A call that throws
// has handed nothing over (it fails before the reply is on its way, as when copying a long text
// finds no memory); it is then called once more, with a short error reply in place of the first.
using ReplyFn = std::function<void(CommandReply)>;

// A result: `json` is its compact JSON text.
inline CommandReply ok_reply(std::string json) { return CommandReply{true, std::move(json)}; }
// A result whose JSON text is the concatenation of `pieces`, of which there is at least one.
CommandReply ok_reply(std::vector<std::string> pieces);
// The result of a command whose text went to the request's ReplyStream.
inline CommandReply streamed_reply() { return CommandReply{true, {}, {}, true}; }
// A failure carrying the AppError object.
CommandReply error_reply(const AppError& error);
// A failure whose JSON text `json` lives as long as the program; allocates nothing.
inline CommandReply static_error_reply(std::string_view json) noexcept { return CommandReply{false, {}, {}, false, json}; }
// A refusal: a failure whose JSON is the string `text`.
CommandReply refusal(std::string_view text);

// "Command <name> not found": the refusal text of a name that neither a command nor a plug-in
// answers.
std::string not_found_text(std::string_view name);

}  // namespace km
