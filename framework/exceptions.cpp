#include "framework/exceptions.h"

#include <system_error>
#include <utility>

namespace fw {

RuntimeException::RuntimeException(std::string message) : message_(std::move(message)) {}

IOException::IOException(std::string message) : RuntimeException(message), reason_(std::move(message)) {}

IOException::IOException(std::string action, std::filesystem::path file, std::string reason)
    : RuntimeException("Cannot " + action + " \"" + file.string() + "\": " + reason),
      action_(std::move(action)),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::string ErrnoText(int error_number) { return std::error_code(error_number, std::generic_category()).message(); }

ThreadAccessingUIException::ThreadAccessingUIException()
    : RuntimeException(
          "A thread has attempted to manipulate a user interface element. This can only be done "
          "from the application's main thread.") {}

}  // namespace fw
