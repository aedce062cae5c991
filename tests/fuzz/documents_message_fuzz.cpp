// Feeds arbitrary bytes, as any process of the user's may send them to the
// running program, to the reader of documents messages, whole and cut in two.
// Both readings must agree, and a message taken must be exactly the encoding
// of the documents read from it, each an absolute path within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/documents_message.h"

using fw::DocumentsMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DocumentsMessage whole;
  const DocumentsMessage::State state = whole.Add(bytes);
  const DocumentsMessage::Documents documents = whole.TakeDocuments();

  // Where the bytes are cut follows from their last one, so that the fuzzer
  // can steer it.
  const size_t cut = size == 0 ? 0 : size * data[size - 1] / 256;
  DocumentsMessage pieces;
  pieces.Add(bytes.substr(0, cut));
  if (pieces.Add(bytes.substr(cut)) != state) std::abort();

  if (state != DocumentsMessage::State::kComplete) return 0;
  if (pieces.TakeDocuments() != documents) std::abort();
  if (documents.empty() || documents.size() > DocumentsMessage::kMaxDocuments) std::abort();
  for (const auto& document : documents) {
    const std::string& path = document.native();
    if (path.empty() || path.front() != '/' || path.size() > DocumentsMessage::kMaxPathBytes) std::abort();
    if (path.find('\0') != std::string::npos) std::abort();
  }
  if (DocumentsMessage::Encode(documents) != bytes) std::abort();
  return 0;
}
