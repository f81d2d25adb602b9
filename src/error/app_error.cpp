/*
 * Turns an AppError into a JSON object with one member, the kind's name as key and the message as
 * value, for example {"IoError":"disk full"}.
 */
#include "error/app_error.h"

namespace km {

const char* app_error_kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::ParseError: return "ParseError";
    case AppError::Kind::IoError: return "IoError";
    case AppError::Kind::TrackNotFound: return "TrackNotFound";
    case AppError::Kind::ExportError: return "ExportError";
    case AppError::Kind::ValidationError: return "ValidationError";
    case AppError::Kind::EditError: return "EditError";
  }
  // Reached only by a value outside the enumerators, since every listed kind returns above.
  return "ValidationError";
}

void serialize_app_error(const AppError& error, JsonWriter& writer) {
  writer.StartObject();
  writer.Key(app_error_kind_name(error.kind()));
  write_string(writer, error.message());
  writer.EndObject();
}

std::string app_error_to_json(const AppError& error) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  serialize_app_error(error, writer);
  // Copies the text out, because the buffer ends with this call.
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace km
