#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/documents_message.h"

namespace fw {

// One run of a program per user takes the documents of every later launch:
// that first run holds a lock file and listens on a local socket, both in a
// folder private to the user; a later launch sends its documents there, in a
// DocumentsMessage, and ends once the first run has taken them. The first
// run answers a well-formed message of the user's own once it has taken its
// documents, and closes any other connection without a word.
class SingleInstance {
 public:
  using Documents = DocumentsMessage::Documents;

  // How long the first run waits for a message to be complete.
  static constexpr std::chrono::milliseconds kMessagePatience{2000};

  // The lock and the socket live in `folder`, which must be private to the user.
  explicit SingleInstance(std::filesystem::path folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The socket file the first run listens on, in `folder`.
  static std::filesystem::path SocketFile(const std::filesystem::path& folder);

  // Takes the lock unless another run holds it; true when this run holds it.
  bool TryBecomeFirst();

  enum class HandOver {
    kTaken,     // the first run acknowledged every document and will deliver them
    kNowFirst,  // the first run went away meanwhile; this run holds the lock now
    kNotTaken,  // nobody took them: this run must handle them itself
  };
  // Sends `documents` to the first run and waits at most `patience` for it to
  // take them. Each document is taken exactly once: by the first run or not.
  HandOver HandOverDocuments(const Documents& documents, std::chrono::milliseconds patience);

  // For the run that holds the lock, once the toolkit is up: listens, and
  // passes every well-formed message of the user's own to `receiver`, from
  // the event loop, after its sender has been told it was taken. False when
  // the socket cannot be made.
  bool Listen(std::function<void(Documents)> receiver);

  // Stops listening, drops unfinished messages unanswered and releases the
  // lock, so that later launches handle their documents themselves.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The folder, private to the user, where the program `name` keeps its lock
// and socket: `name` in $XDG_RUNTIME_DIR, else "<name>-runtime-<uid>" in the
// temporary folder. Made when missing; empty when no folder that only this
// user can reach can be had.
std::filesystem::path PrivateRuntimeFolder(const std::string& name);

}  // namespace fw
