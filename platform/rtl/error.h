#pragma once
// Exceptions of the platform layer. Every error carries a message text that
// callers may show as it stands.

#include <stdexcept>
#include <string>

namespace plat {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  const std::string& Message() const noexcept { return message_; }

 private:
  // Keeps a copy so Message() can hand out a reference.
  std::string message_{what()};
};

// A value could not be converted from one kind to another.
class EConvertError : public Error {
 public:
  using Error::Error;
};

// An index was outside a list.
class EListError : public Error {
 public:
  using Error::Error;
};

// The text of an index outside a list, "%d" standing for the index.
inline constexpr char cListIndexErrorFormat[] = "List index out of bounds (%d)";
[[noreturn]] inline void RaiseListIndexError(long long index) {
  std::string text = cListIndexErrorFormat;
  text.replace(text.find("%d"), 2, std::to_string(index));
  throw EListError(text);
}

// One object could not be assigned to another.
class EAssignError : public Error {
 public:
  using Error::Error;
};

// Arithmetic on values failed (division by zero, overflow, bad operands).
class EMathError : public Error {
 public:
  using Error::Error;
};

// A stream could not be read, written or positioned as asked.
class EStreamError : public Error {
 public:
  using Error::Error;
};

// A file could not be opened, created, written or renamed.
class EFileError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

}  // namespace plat
