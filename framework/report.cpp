#include "framework/report.h"

#include <iostream>

#include "framework/exceptions.h"
#include "framework/runtime.h"

namespace fw {
namespace {

// A failure that carries no message of its own still gets words.
std::string WithoutMessage(const std::exception& error) {
  if (dynamic_cast<const NilObjectException*>(&error) != nullptr) return "something it needed was missing";
  if (dynamic_cast<const OutOfBoundsException*>(&error) != nullptr) return "a value was out of range";
  if (dynamic_cast<const IOException*>(&error) != nullptr) return "a file could not be read or written";
  return "an unexpected error";
}

std::string DescribeFileFailure(const IOException& error, const std::string& subject) {
  const std::string reason = error.Reason().empty() ? "no reason was given" : error.Reason();
  const std::filesystem::path subject_path(subject);
  if (error.File() == subject_path) return "cannot " + error.Action() + " it: " + reason;
  const bool same_folder = !subject.empty() && error.File().parent_path() == subject_path.parent_path();
  const std::string file = same_folder ? error.File().filename().string() : error.File().string();
  return "cannot " + error.Action() + " " + file + ": " + reason;
}

}  // namespace

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  return line;
}

void ReportLine(const std::string& text) { std::cerr << OneLine(RuntimeProgramName() + ": " + text) << std::endl; }

void ReportFile(const std::filesystem::path& file, const std::string& what) { ReportLine(file.string() + ": " + what); }

std::string DescribeFailure(const std::exception& error, const std::string& subject) {
  if (const auto* io = dynamic_cast<const IOException*>(&error); io != nullptr && !io->Action().empty()) {
    return DescribeFileFailure(*io, subject);
  }
  const std::string message = error.what();
  return message.empty() ? WithoutMessage(error) : message;
}

}  // namespace fw
