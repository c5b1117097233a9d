// Status: the outcome of a fallible operation, with the message to show the
// user. Kinds map to exit statuses at the command-line edge: a usage error
// (a bad option) exits 2, a data or file error exits 1, and so does a run
// refused because it would not fit in memory (Python raises MemoryError).
#pragma once

#include <string>
#include <utility>

namespace base {

class [[nodiscard]] Status {
 public:
  enum class Kind { ok, usage, data, memory };

  static Status ok() { return Status(Kind::ok, ""); }
  static Status usage(std::string message) { return Status(Kind::usage, std::move(message)); }
  static Status data(std::string message) { return Status(Kind::data, std::move(message)); }
  static Status memory(std::string message) { return Status(Kind::memory, std::move(message)); }

  // The same outcome with `context` put before its message.
  Status prefixed(const std::string& context) const { return Status(kind_, context + message_); }

  bool is_ok() const { return kind_ == Kind::ok; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace base
