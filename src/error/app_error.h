#pragma once

#include <string>
#include <utility>


namespace km {

// The one error of every fallible command and of the track-file readers and writers: a kind and
// one message for the user. No codes, no nesting.
class AppError {
 public:
  // Declaration order is the order of the variants everywhere they are listed.
  enum class Kind { ParseError, IoError, TrackNotFound, ExportError, ValidationError, EditError };

  static AppError parse(std::string message) { return {Kind::ParseError, std::move(message)}; }
  static AppError io(std::string message) { return {Kind::IoError, std::move(message)}; }
  static AppError track_not_found(std::string id) { return {Kind::TrackNotFound, std::move(id)}; }
  static AppError export_error(std::string message) { return {Kind::ExportError, std::move(message)}; }
  static AppError validation(std::string message) { return {Kind::ValidationError, std::move(message)}; }
  static AppError edit(std::string message) { return {Kind::EditError, std::move(message)}; }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace km
