#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// The message in which a later launch hands its documents to the running
// program, and the reading of it as its bytes arrive from the other process.
//
// The bytes: kGreeting, then each absolute path followed by a NUL byte, then
// one more NUL byte. The running program answers kTaken once it has taken
// them all. A message goes wrong at its first bad byte: another greeting, a
// path that is not absolute, no documents at all, anything after the end, or
// more than the limits below.
class DocumentsMessage {
 public:
  using Documents = std::vector<std::filesystem::path>;

  static constexpr std::string_view kGreeting{"OPEN-DOCUMENTS/1\0", 17};
  static constexpr std::string_view kTaken{"TAKEN"};
  static constexpr size_t kMaxPathBytes = 4096;
  static constexpr size_t kMaxDocuments = 65536;
  static constexpr size_t kMaxMessageBytes = 8 << 20;

  enum class State { kIncomplete, kComplete, kMalformed };

  // The message naming `documents`, whether a reader would take it or not.
  static std::string Encode(const Documents& documents);

  // Reads the next bytes of the message, in whatever pieces they come, and
  // says how it stands: complete and malformed are final, except that bytes
  // after a complete message make it malformed.
  State Add(std::string_view bytes);

  // The documents of a complete message, in the message's order; the
  // message holds none afterwards.
  Documents TakeDocuments();

 private:
  void ReadGreeting(std::string_view& bytes);
  void EndEntry();

  State state_ = State::kIncomplete;
  bool greeted_ = false;
  size_t total_ = 0;
  std::string entry_;
  Documents documents_;
};

}  // namespace fw
