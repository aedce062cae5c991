#include "framework/documents_message.h"

#include <algorithm>
#include <utility>

namespace fw {

std::string DocumentsMessage::Encode(const Documents& documents) {
  std::string message(kGreeting);
  for (const auto& document : documents) {
    message += document.native();
    message.push_back('\0');
  }
  message.push_back('\0');
  return message;
}

DocumentsMessage::State DocumentsMessage::Add(std::string_view bytes) {
  total_ += bytes.size();
  if (total_ > kMaxMessageBytes) return state_ = State::kMalformed;
  while (!bytes.empty() && state_ == State::kIncomplete) {
    if (!greeted_) {
      ReadGreeting(bytes);
      continue;
    }
    const size_t end = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, end);
    if (entry_.size() + piece.size() > kMaxPathBytes) return state_ = State::kMalformed;
    entry_.append(piece);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    EndEntry();
  }
  // Nothing may follow the end of a message.
  if (!bytes.empty() && state_ == State::kComplete) state_ = State::kMalformed;
  return state_;
}

DocumentsMessage::Documents DocumentsMessage::TakeDocuments() { return std::exchange(documents_, {}); }

void DocumentsMessage::ReadGreeting(std::string_view& bytes) {
  const size_t wanted = std::min(kGreeting.size() - entry_.size(), bytes.size());
  entry_.append(bytes.substr(0, wanted));
  bytes.remove_prefix(wanted);
  if (kGreeting.substr(0, entry_.size()) != entry_) {
    state_ = State::kMalformed;
  } else if (entry_.size() == kGreeting.size()) {
    greeted_ = true;
    entry_.clear();
  }
}

// An empty entry ends the message; every other is an absolute path.
void DocumentsMessage::EndEntry() {
  if (entry_.empty()) {
    state_ = documents_.empty() ? State::kMalformed : State::kComplete;
  } else if (entry_.front() != '/' || documents_.size() == kMaxDocuments) {
    state_ = State::kMalformed;
  } else {
    documents_.emplace_back(std::move(entry_));
    entry_.clear();
  }
}

}  // namespace fw
