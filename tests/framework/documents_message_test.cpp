// The message in which a later launch hands its documents to the running
// program, read as another process's bytes arrive: whole, one byte at a time,
// and cut in two anywhere.
#include "framework/documents_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fw::DocumentsMessage;
using State = DocumentsMessage::State;
using Documents = DocumentsMessage::Documents;

namespace {

// Taking the greeting from the class itself lets every built message start exactly as the reader
// expects. A message is the greeting, then each path followed by a NUL, then one more NUL that
// ends it.
const std::string kGreeting(DocumentsMessage::kGreeting);
const std::string kNul(1, '\0');

// A path with the NUL that ends it.
std::string Entry(const std::string& path) { return path + kNul; }

// A path of `bytes` bytes, absolute.
std::string PathOf(size_t bytes) { return "/" + std::string(bytes - 1, 'p'); }

// A message of exactly `bytes` bytes naming paths as long as they may be.
std::string MessageOfSize(size_t bytes) {
  std::string message = kGreeting;
  // One byte is kept back for the final NUL that closes the message.
  const size_t end = bytes - 1;
  // Entries of the longest path, each kMaxPathBytes + 1 bytes with its NUL, are added while more
  // than one such entry still fits. Then one shorter path fills the rest exactly. For example,
  // with 10 bytes left before `end` and paths of at most 4 bytes, two 5-byte entries leave 5, and
  // a 4-byte path plus its NUL reaches `end`.
  while (end - message.size() > DocumentsMessage::kMaxPathBytes + 1) {
    message += Entry(PathOf(DocumentsMessage::kMaxPathBytes));
  }
  message += Entry(PathOf(end - message.size() - 1));
  return message + kNul;
}

// A message naming `count` documents.
std::string MessageNaming(size_t count) {
  std::string message = kGreeting;
  for (size_t i = 0; i < count; ++i) message += Entry("/d");
  return message + kNul;
}

struct Reading {
  State state;
  Documents documents;
};

// The message is fed `piece` bytes at a time and only the state after the last Add is kept. A
// piece longer than the message feeds it in one call. An empty message is never fed, so its state
// stays kIncomplete.
Reading ReadInPieces(const std::string& message, size_t piece) {
  DocumentsMessage reader;
  State state = State::kIncomplete;
  for (size_t at = 0; at < message.size(); at += piece) state = reader.Add(std::string_view(message).substr(at, piece));
  return {state, reader.TakeDocuments()};
}

struct Case {
  const char* what;
  std::string message;
  State state;
  Documents documents;  // of a complete message
};

// The cases fall into three groups: complete messages, messages still incomplete, and malformed
// ones.
std::vector<Case> Cases() {
  const std::string longest = PathOf(DocumentsMessage::kMaxPathBytes);
  return {
      {"one document", kGreeting + Entry("/p/a.jpg") + kNul, State::kComplete, {"/p/a.jpg"}},
      {"documents in the sender's order",
       kGreeting + Entry("/p/b.jpg") + Entry("/p/a.jpg") + Entry("/p/b.jpg") + kNul,
       State::kComplete,
       {"/p/b.jpg", "/p/a.jpg", "/p/b.jpg"}},
      {"names with spaces, line breaks and bytes that are no UTF-8",
       kGreeting + Entry("/p/a b.jpg") + Entry("/p/c\nd.jpg") + Entry("/p/\xff\xfe.jpg") + kNul,
       State::kComplete,
       {"/p/a b.jpg", "/p/c\nd.jpg", "/p/\xff\xfe.jpg"}},
      {"a path as long as a path may be", kGreeting + Entry(longest) + kNul, State::kComplete, {longest}},
      {"as many documents as a message may name", MessageNaming(DocumentsMessage::kMaxDocuments), State::kComplete,
       Documents(DocumentsMessage::kMaxDocuments, "/d")},

      {"nothing yet", "", State::kIncomplete, {}},
      {"part of the greeting", kGreeting.substr(0, 9), State::kIncomplete, {}},
      {"the greeting alone", kGreeting, State::kIncomplete, {}},
      {"cut off inside a path", kGreeting + "/p/a.j", State::kIncomplete, {}},
      {"cut off before its end", kGreeting + Entry("/p/a.jpg"), State::kIncomplete, {}},

      {"another program's words", "hello\n", State::kMalformed, {}},
      {"another version of the exchange", "OPEN-DOCUMENTS/2" + kNul + Entry("/p/a.jpg") + kNul, State::kMalformed, {}},
      {"a relative path among absolute ones",
       kGreeting + Entry("/p/a.jpg") + Entry("a.jpg") + kNul,
       State::kMalformed,
       {}},
      {"a path longer than any", kGreeting + Entry("/" + longest) + kNul, State::kMalformed, {}},
      {"no documents", kGreeting + kNul, State::kMalformed, {}},
      {"bytes after the end", kGreeting + Entry("/p/a.jpg") + kNul + "more", State::kMalformed, {}},
      {"a second message after the first", kGreeting + Entry("/p/a.jpg") + kNul + kGreeting, State::kMalformed, {}},
      {"more documents than a message may name",
       MessageNaming(DocumentsMessage::kMaxDocuments + 1),
       State::kMalformed,
       {}},
      {"more bytes than a message may have",
       MessageOfSize(DocumentsMessage::kMaxMessageBytes + 1),
       State::kMalformed,
       {}},
  };
}

TEST(DocumentsMessage, IsJudgedAlikeWholeByteByByteAndCutAnywhere) {
  for (const Case& c : Cases()) {
    // A piece of size + 1 feeds the whole message in a single Add.
    const Reading whole = ReadInPieces(c.message, c.message.size() + 1);
    const Reading bytes = ReadInPieces(c.message, 1);
    EXPECT_EQ(whole.state, c.state) << c.what;
    EXPECT_EQ(bytes.state, c.state) << c.what << ", byte by byte";
    // Documents are compared only for complete messages; for the other states only the state is
    // judged.
    if (c.state == State::kComplete) {
      EXPECT_EQ(whole.documents, c.documents) << c.what;
      EXPECT_EQ(bytes.documents, c.documents) << c.what << ", byte by byte";
    }

    // Only messages of up to 256 bytes are cut at every position. The long cases are still read
    // whole and byte by byte above.
    if (c.message.size() > 256) continue;
    for (size_t cut = 1; cut < c.message.size(); ++cut) {
      DocumentsMessage reader;
      // The state after the first part is ignored; only the state after the rest is judged.
      reader.Add(std::string_view(c.message).substr(0, cut));
      EXPECT_EQ(reader.Add(std::string_view(c.message).substr(cut)), c.state) << c.what << ", cut at " << cut;
    }
  }
}

TEST(DocumentsMessage, OfTheLargestSizeIsTakenAndOneByteMoreIsNot) {
  const std::string largest = MessageOfSize(DocumentsMessage::kMaxMessageBytes);
  // The builder must hit the limit exactly, or the next checks would not test the boundary.
  ASSERT_EQ(largest.size(), DocumentsMessage::kMaxMessageBytes);
  EXPECT_EQ(DocumentsMessage().Add(largest), State::kComplete);

  DocumentsMessage reader;
  ASSERT_EQ(reader.Add(largest), State::kComplete);
  // One more byte after a complete message of the largest size makes the reader kMalformed.
  EXPECT_EQ(reader.Add(kNul), State::kMalformed);
}

TEST(DocumentsMessage, EncodedIsWhatTheReaderTakesBackWhole) {
  for (const Case& c : Cases()) {
    if (c.state != State::kComplete) continue;
    // For every complete case, Encode must produce the case's bytes exactly, so the writer and the
    // reader agree on the format.
    EXPECT_EQ(DocumentsMessage::Encode(c.documents), c.message) << c.what;
  }
}

TEST(DocumentsMessage, ThatWentWrongStaysWrongWhateverFollows) {
  DocumentsMessage reader;
  ASSERT_EQ(reader.Add("hello\n"), State::kMalformed);
  // Once malformed, the reader stays malformed even when a valid message follows, and it gives no
  // documents.
  EXPECT_EQ(reader.Add(kGreeting + Entry("/p/a.jpg") + kNul), State::kMalformed);
  EXPECT_EQ(reader.TakeDocuments(), Documents{});
}

TEST(DocumentsMessage, GivesItsDocumentsOnce) {
  DocumentsMessage reader;
  ASSERT_EQ(reader.Add(kGreeting + Entry("/p/a.jpg") + kNul), State::kComplete);
  EXPECT_EQ(reader.TakeDocuments(), Documents{"/p/a.jpg"});
  // TakeDocuments hands the documents over; a second call finds none left.
  EXPECT_EQ(reader.TakeDocuments(), Documents{});
}

}  // namespace
