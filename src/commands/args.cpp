/*
 * Reads a command's JSON arguments key by key and turns the first failure into a refusal text. One
 * constructor parses text into the reader's own document, the other points at an object the caller
 * holds; both note in parsed_ whether there is an object to read. Most typed reads fetch their
 * value through find, check its kind, and then return it or call refuse. optional_text searches
 * for itself, because a missing key is no failure there. Once a refusal is set, each read returns
 * empty before it looks at the object.
 */
#include "commands/args.h"

#include <vector>

#include <rapidjson/memorystream.h>

#include "commands/records.h"

namespace km {
namespace {

// The iterative parser keeps deeply nested input from using up the call stack, encoding validation
// fails the parse on malformed text, and full precision rounds decimals to the nearest double.
constexpr unsigned kArgParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                    rapidjson::kParseFullPrecisionFlag;

// True for 0 to 2^64 - 1 written as an integer. -1 fails, and so do 3.0 and 2^64, which the parser
// holds as doubles.
bool is_unsigned_index(const JsonValue& v) { return v.IsUint64(); }

// The check a parse of the arguments' text makes of each text's bytes.
bool is_utf8(const char* text, std::size_t size) {
  // Validate wants somewhere to write what it reads; only its verdict is needed here.
  struct Discard {
    void Put(char) {}
  } out;
  rapidjson::MemoryStream in(text, size);
  // The end is found by position, since a JSON text may contain a zero byte. A sequence cut short,
  // such as a lone C3 at the end, reads zero as its next byte and fails.
  while (in.Tell() < size) {
    if (!JsonEncoding::Validate(in, out)) return false;
  }
  return true;
}

// Whether every text in `value`, the keys among them, is UTF-8. Walked with a stack of its own,
// so that no depth of nesting recurses; arrays of numbers, the long ones, push nothing.
bool texts_are_utf8(const JsonValue& value) {
  std::vector<const JsonValue*> pending{&value};
  // Texts are judged at once and containers put off until later; numbers, booleans and null pass.
  const auto take = [&pending](const JsonValue& v) {
    if (v.IsString()) return is_utf8(v.GetString(), v.GetStringLength());
    if (v.IsObject() || v.IsArray()) pending.push_back(&v);
    return true;
  };
  while (!pending.empty()) {
    // The reference is to the value itself, not to the stack's slot, so it stays good after the
    // pop and while take pushes more.
    const JsonValue& v = *pending.back();
    pending.pop_back();
    if (v.IsObject()) {
      for (const auto& m : v.GetObject()) {
        if (!is_utf8(m.name.GetString(), m.name.GetStringLength()) || !take(m.value)) return false;
      }
    } else if (v.IsArray()) {
      for (const auto& e : v.GetArray()) {
        if (!take(e)) return false;
      }
    } else if (!take(v)) {
      return false;
    }
  }
  return true;
}

const char* kind_of(const JsonValue& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a string";
    case rapidjson::kNumberType:
      // Doubles are tested first because integers beyond 64 bits are held as doubles:
      // 18446744073709551616 gets this text, while -1 gets the next.
      if (v.IsDouble()) return "a number with a fraction, an exponent or out of range";
      if (v.IsInt64() && v.GetInt64() < 0) return "a negative integer";
      return "an integer";
  }
  return "a value";
}

}  // namespace

ArgReader::ArgReader(std::string_view command, std::string_view args_json) : command_(command) {
  // An empty text would be a parse error, so it is given an empty object without parsing.
  if (args_json.empty()) {
    doc_.SetObject();
    parsed_ = true;
    return;
  }
  rapidjson::MemoryStream in(args_json.data(), args_json.size());
  doc_.ParseStream<kArgParseFlags>(in);
  // The parser takes a zero byte for the end of input, so without the position check an object
  // followed by a zero byte and more text would be accepted.
  parsed_ = !doc_.HasParseError() && in.Tell() == args_json.size() && doc_.IsObject();
}

// The walk over the texts stands in for the encoding check of the other constructor, and runs only
// when args is an object. object_ is set even if it is not, so parsed_ must be tested before any
// GetObject.
ArgReader::ArgReader(std::string_view command, const JsonValue& args)
    : command_(command), object_(&args), parsed_(args.IsObject() && texts_are_utf8(args)) {}

// A finished text reads: invalid args `track_id` for command `close_file`: missing required key.
void ArgReader::refuse(const char* key, std::string_view why) {
  if (refusal_) return;
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(why);
}

const JsonValue* ArgReader::find(const char* key) {
  if (refusal_) return nullptr;
  // A failed parse is reported at the first read, so that the text can name a key; a command that
  // reads no arguments is not refused for it.
  if (!parsed_) {
    refuse(key, "the arguments are not a JSON object");
    return nullptr;
  }
  // The last of repeated keys counts, as in a map.
  const JsonValue* found = nullptr;
  const std::string_view wanted(key);
  // There is no early exit, so that a later duplicate can win: {"a":1,"a":2} gives 2. Names are
  // compared by length too, which keeps a zero byte inside a key significant.
  for (const auto& m : object_->GetObject()) {
    if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == wanted) found = &m.value;
  }
  if (found == nullptr) refuse(key, "missing required key");
  return found;
}

std::optional<std::string> ArgReader::text(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsString()) {
    refuse(key, std::string("expected a string, got ") + kind_of(*v));
    return std::nullopt;
  }
  return std::string(v->GetString(), v->GetStringLength());
}

std::optional<std::uint64_t> ArgReader::index(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!is_unsigned_index(*v)) {
    refuse(key, std::string("expected an unsigned integer from 0 to 18446744073709551615, got ") + kind_of(*v));
    return std::nullopt;
  }
  return v->GetUint64();
}

std::optional<bool> ArgReader::boolean(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsBool()) {
    refuse(key, std::string("expected a boolean, got ") + kind_of(*v));
    return std::nullopt;
  }
  return v->GetBool();
}

std::optional<double> ArgReader::float64(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsNumber()) {
    refuse(key, std::string("expected a number, got ") + kind_of(*v));
    return std::nullopt;
  }
  // Integers are converted, so those beyond 2^53 may be rounded: 9007199254740993 becomes
  // 9007199254740992.
  return v->GetDouble();
}

std::optional<std::int64_t> ArgReader::int64(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsInt64()) {
    // From 2^63 to 2^64 - 1 a value is an integer but does not fit; kind_of would say only "an
    // integer", which would not explain the refusal.
    refuse(key, std::string("expected an integer from -9223372036854775808 to 9223372036854775807, got ") +
                    (v->IsUint64() ? "an integer out of range" : kind_of(*v)));
    return std::nullopt;
  }
  return v->GetInt64();
}

std::optional<std::vector<std::uint64_t>> ArgReader::index_list(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsArray()) {
    refuse(key, std::string("expected an array of unsigned integers, got ") + kind_of(*v));
    return std::nullopt;
  }
  std::vector<std::uint64_t> out;
  out.reserve(v->Size());
  // One bad element refuses the whole list. An empty array gives an empty list, and order and
  // duplicates are kept as sent.
  for (const auto& e : v->GetArray()) {
    if (!is_unsigned_index(e)) {
      refuse(key, std::string("expected an array of unsigned integers, found an element that is ") + kind_of(e));
      return std::nullopt;
    }
    out.push_back(e.GetUint64());
  }
  return out;
}

std::optional<std::optional<std::string>> ArgReader::optional_text(const char* key) {
  if (refusal_) return std::nullopt;
  if (!parsed_) {
    refuse(key, "the arguments are not a JSON object");
    return std::nullopt;
  }
  const JsonValue* found = nullptr;
  const std::string_view wanted(key);
  for (const auto& m : object_->GetObject()) {
    if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == wanted) found = &m.value;
  }
  // This is a filled outer optional around an empty inner one; returning nullopt here would read
  // as a refusal.
  if (found == nullptr || found->IsNull()) return std::optional<std::string>{};
  if (!found->IsString()) {
    refuse(key, std::string("expected a string or null, got ") + kind_of(*found));
    return std::nullopt;
  }
  return std::optional<std::string>(std::string(found->GetString(), found->GetStringLength()));
}

std::optional<MergeType> ArgReader::merge_type(const char* key) {
  const JsonValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  std::optional<MergeType> type;
  if (v->IsString()) type = parse_merge_type(std::string_view(v->GetString(), v->GetStringLength()));
  // A value that is no string and a string that names no merge type get the same text.
  if (!type) refuse(key, "expected \"Sequential\" or \"Overlay\"");
  return type;
}

}  // namespace km
