/*
 * Shared helpers of the plug-ins: the ok_ functions build successful replies whose body is JSON
 * text, and the others read a typed member from a call's arguments.
 */
#include "shell/core/plugins/plugin_support.h"

#include "json/json_writer.h"

namespace km::shell::plugin {

using Value = JsonValue;

CommandReply ok_bool(bool b) { return {true, b ? "true" : "false"}; }

// An empty list gives [], not null.
CommandReply ok_strings(const std::vector<std::string>& texts) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartArray();
  for (const auto& t : texts) write_string(w, t);
  w.EndArray();
  return {true, json_text(buffer)};
}

CommandReply ok_integer(long long n) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.Int64(n);
  return {true, json_text(buffer)};
}

bool integer_member(const Value& args, const char* name, long long& out) {
  const Value* v = member(args, name);
  // The check is on the JSON type, without conversion: 3 is accepted, while 3.0 and "3" are not.
  if (v == nullptr || !v->IsInt64()) return false;
  out = v->GetInt64();
  return true;
}

bool bool_member(const Value& args, const char* name, bool fallback) {
  const Value* v = member(args, name);
  return v != nullptr && v->IsBool() ? v->GetBool() : fallback;
}

std::string optional_string(const Value& args, const char* name) {
  std::string s;
  string_member(args, name, s);
  return s;
}

}  // namespace km::shell::plugin
