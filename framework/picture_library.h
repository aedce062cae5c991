#pragma once

// The picture library (libvips), started once, and its messages put into the
// program's words. For the framework's .cpp files that call the library.

#include <string>
#include <string_view>

namespace vips {
class VError;
}

namespace fw {

// Starts the library on first use and empties the messages earlier calls left
// behind. Every entry point into the library calls this first. Raises
// RuntimeException when the library cannot start.
void StartLibrary();

// The library's messages, one a line, as one line a person can read: each
// message once, in order, joined by "; ", without the name of the part of the
// library that wrote it; never empty. Empties the library's message buffer.
std::string TakeLibraryMessage(std::string messages);
// The messages of `error`, as above.
std::string TakeLibraryMessage(const vips::VError& error);

// True when the library's messages, one a line, only remark on what a
// decoder passed over without loss.
bool OnlyHarmlessRemarks(std::string_view messages);

}  // namespace fw
