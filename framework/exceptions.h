#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace fw {

// The base of every exception the framework raises or lets the application
// raise. It carries a message and names its own class.
class RuntimeException : public std::exception {
 public:
  explicit RuntimeException(std::string message = {});

  // The message given at construction; may be empty.
  const std::string& Message() const { return message_; }
  // The name of the exception's most derived class.
  virtual const char* ClassName() const { return "RuntimeException"; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define FW_DECLARE_EXCEPTION(Name)                           \
  class Name : public RuntimeException {                     \
   public:                                                   \
    using RuntimeException::RuntimeException;                \
    const char* ClassName() const override { return #Name; } \
  };

// Raised when an object reference that is needed is nil.
FW_DECLARE_EXCEPTION(NilObjectException)
// Raised when an argument lies outside the range an operation accepts.
FW_DECLARE_EXCEPTION(OutOfBoundsException)
// Raised when an operation is not supported by the framework.
FW_DECLARE_EXCEPTION(UnsupportedOperationException)

#undef FW_DECLARE_EXCEPTION

// Raised when a file or stream operation fails. One that names its file
// keeps the file and the reason apart, so that a report can name the file
// once.
class IOException : public RuntimeException {
 public:
  explicit IOException(std::string message = {});
  // "Cannot <action> \"<file>\": <reason>", e.g. action "read".
  IOException(std::string action, std::filesystem::path file, std::string reason);
  const char* ClassName() const override { return "IOException"; }

  // What could not be done to the file ("read", "write"); empty when the
  // exception names no file.
  const std::string& Action() const { return action_; }
  const std::filesystem::path& File() const { return file_; }
  // Why, in plain words; the whole message when the exception names no file.
  const std::string& Reason() const { return reason_; }

 private:
  std::string action_;
  std::filesystem::path file_;
  std::string reason_;
};

// An errno value in words, such as "No space left on device".
std::string ErrnoText(int error_number);

// Raised when a user-interface element is touched off the main thread.
class ThreadAccessingUIException : public RuntimeException {
 public:
  ThreadAccessingUIException();
  const char* ClassName() const override { return "ThreadAccessingUIException"; }
};

}  // namespace fw
