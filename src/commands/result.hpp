#pragma once
// What a command gives back: a JSON value on success, or exactly one user-facing message.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace quorin::commands {

class Result {
 public:
  static Result ok(const nlohmann::json& value) { return Result(true, value.dump()); }
  // For a large text that was validated as JSON but not parsed: it reaches the page unchanged.
  static Result ok_json_text(std::string json_text) { return Result(true, std::move(json_text)); }
  static Result fail(std::string message) { return Result(false, std::move(message)); }

  bool is_ok() const { return ok_; }
  // Serialised JSON of the success value.
  const std::string& json_text() const { return text_; }
  // The failure message.
  const std::string& message() const { return text_; }
  // The JSON text or the message, moved out: a result of several MiB is handed on, not copied.
  std::string take_text() && { return std::move(text_); }
  // Parsed success value; for callers that inspect results (tests, small results).
  nlohmann::json value() const { return nlohmann::json::parse(text_); }

 private:
  Result(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}
  bool ok_;
  std::string text_;
};

}  // namespace quorin::commands
