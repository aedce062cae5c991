#pragma once

// Every line the program writes on stderr about a failure goes through here:
// one line each, the program's name first, control bytes of file names shown
// as \n or \xHH so that a name can neither split the line nor reach the
// terminal as an escape sequence.

#include <exception>
#include <filesystem>
#include <string>

namespace fw {

// "<program>: <text>"
void ReportLine(const std::string& text);

// "<program>: <file>: <what>"
void ReportFile(const std::filesystem::path& file, const std::string& what);

// What went wrong, in the words of a line that has already named `subject`
// (a file's path, or empty): an IOException about `subject` itself does not
// name it again, one about a file in the same folder names that file
// alone. Never empty, and without any C++ class name.
std::string DescribeFailure(const std::exception& error, const std::string& subject);

// `text` with every control byte written out (\n, \t, \xHH).
std::string OneLine(const std::string& text);

}  // namespace fw
