#include "framework/picture_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <vips/vips8>

#include "framework/exceptions.h"

namespace fw {

namespace {

constexpr int kPictureThreads = 2;

void IgnoreLibraryWarning(const char*, GLogLevelFlags, const char*, void*) {}

// A library message without the name of the part of the library that wrote
// it ("VipsJpeg: ", "jp2kload: "): a person is told what went wrong, not
// where in the library.
std::string_view WithoutSource(std::string_view line) {
  const size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0) return line;
  for (const char c : line.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return line;
  }
  return line.substr(colon + 2);
}

}  // namespace

void StartLibrary() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("qvz") != 0) {
      std::string reason = vips_error_buffer();
      vips_error_clear();
      throw RuntimeException("Cannot start the picture library: " + reason);
    }
    // With the cache on, a file rewritten during the run gave stale pixels.
    vips_cache_set_max(0);
    // The JPEG decoder and encoder run on one thread; only resampling
    // spreads. Beyond two threads it got slower and took more memory.
    if (std::getenv("VIPS_CONCURRENCY") == nullptr) vips_concurrency_set(kPictureThreads);
    // The program writes nothing on its own while it sizes pictures; a
    // decoder's remark about an odd file is not worth a line either.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, IgnoreLibraryWarning, nullptr);
  });
  // Some decoders leave errors behind without failing; they would prefix the
  // message of the next failure.
  vips_error_clear();
}

// Several threads may report the same fault, and with only a space between
// them one message ran into the next. The error buffer keeps every earlier
// message too, so it is emptied here, each time.
std::string TakeLibraryMessage(std::string messages) {
  vips_error_clear();
  std::vector<std::string_view> lines;
  for (std::string_view rest = messages; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    line = WithoutSource(line);
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  if (lines.empty()) return "the picture library gave no reason";
  std::string message(lines.front());
  for (size_t i = 1; i < lines.size(); ++i) message.append("; ").append(lines[i]);
  return message;
}

std::string TakeLibraryMessage(const vips::VError& error) { return TakeLibraryMessage(error.what()); }

// libjpeg's "extraneous bytes before marker" is the one harmless remark:
// stray bytes between two parts of a file, which some cameras and editors
// write and every viewer shows as the picture it is.
bool OnlyHarmlessRemarks(std::string_view messages) {
  while (!messages.empty()) {
    const size_t end = std::min(messages.find('\n'), messages.size());
    if (end > 0 && messages.substr(0, end).find("extraneous bytes before marker") == std::string_view::npos) {
      return false;
    }
    messages.remove_prefix(std::min(end + 1, messages.size()));
  }
  return true;
}

}  // namespace fw
