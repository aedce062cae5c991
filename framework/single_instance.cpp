#include "framework/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <thread>
#include <utility>

#include "framework/owned_fd.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace fw {
namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "documents.socket";
// Some desktops start the program once per dropped file: a burst of senders
// waits in the backlog while a picture is being sized. Beyond the cap they are
// turned away and handle their files themselves.
constexpr int kListenBacklog = 64;
constexpr size_t kMaxConnections = 64;
// Between attempts to reach a first run that holds the lock but does not
// listen yet: it is still starting.
constexpr std::chrono::milliseconds kRetryPause{10};

std::optional<sockaddr_un> SocketAddress(const fs::path& file) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& bytes = file.native();
  if (bytes.empty() || bytes.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, bytes.data(), bytes.size());
  return address;
}

sockaddr* AsSockaddr(sockaddr_un& address) { return reinterpret_cast<sockaddr*>(&address); }

bool FromThisUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
         peer.uid == ::getuid();
}

// Appends what `fd` has to give now to `answer`, which never holds more than
// a right answer would; false once the other side has closed.
bool ReadAvailable(int fd, std::string& answer) {
  char buffer[64];
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) return false;
    if (answer.size() <= DocumentsMessage::kTaken.size()) answer.append(buffer, size_t(got));
  }
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Sends `message` on the connected `fd` and waits for the answer; true when
// the first run took the documents.
bool Exchange(int fd, std::string_view message, Clock::time_point deadline) {
  std::string answer;
  size_t sent = 0;
  bool open = true;
  while (open && answer.size() < DocumentsMessage::kTaken.size() && Clock::now() < deadline) {
    pollfd watch{fd, short(sent < message.size() ? POLLIN | POLLOUT : POLLIN), 0};
    const int ready = ::poll(&watch, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (sent < message.size() && (watch.revents & POLLOUT) != 0) {
      const ssize_t written = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (written > 0) sent += size_t(written);
      if (written < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0) open = ReadAvailable(fd, answer);
  }
  // The first run answers only when its answer can be sent, and once this
  // side is shut its answer cannot: so it either is here now or was never
  // given, and the documents are never handled twice nor dropped.
  ::shutdown(fd, SHUT_RDWR);
  ReadAvailable(fd, answer);
  return answer == DocumentsMessage::kTaken;
}

// Made when missing; refused when it is a link or another user's.
bool MakePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat entry {};
  if (::lstat(folder.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode) || entry.st_uid != ::getuid()) return false;
  return (entry.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

struct SingleInstance::Impl {
  struct Connection {
    OwnedFd fd;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
    DocumentsMessage message;
  };
  using ConnectionRef = std::list<Connection>::iterator;

  fs::path folder;
  OwnedFd lock;
  OwnedFd listening;
  QSocketNotifier* listen_notifier = nullptr;
  std::function<void(Documents)> receiver;
  std::list<Connection> connections;

  void Accept();
  void Read(ConnectionRef connection);
  void Drop(ConnectionRef connection);
  void StopListening();
};

void SingleInstance::Impl::Accept() {
  while (true) {
    OwnedFd fd(::accept4(listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd && errno == EINTR) continue;
    if (!fd) return;
    if (!FromThisUser(fd.get()) || connections.size() >= kMaxConnections) continue;
    const ConnectionRef connection = connections.emplace(connections.end());
    connection->fd = std::move(fd);
    connection->notifier = new QSocketNotifier(connection->fd.get(), QSocketNotifier::Read);
    QObject::connect(connection->notifier, &QSocketNotifier::activated, [this, connection] { Read(connection); });
    // A sender that never finishes must not hold a place for ever.
    connection->deadline = new QTimer;
    connection->deadline->setSingleShot(true);
    QObject::connect(connection->deadline, &QTimer::timeout, [this, connection] { Drop(connection); });
    connection->deadline->start(kMessagePatience);
  }
}

void SingleInstance::Impl::Read(ConnectionRef connection) {
  char buffer[65536];
  DocumentsMessage::State state = DocumentsMessage::State::kIncomplete;
  while (state == DocumentsMessage::State::kIncomplete) {
    const ssize_t got = ::read(connection->fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) break;  // closed before the end of its message
    state = connection->message.Add(std::string_view(buffer, size_t(got)));
  }
  if (state != DocumentsMessage::State::kComplete) {
    Drop(connection);
    return;
  }
  Documents documents = connection->message.TakeDocuments();
  const std::string_view taken = DocumentsMessage::kTaken;
  const bool answered =
      ::send(connection->fd.get(), taken.data(), taken.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(taken.size());
  Drop(connection);
  // A sender that gave up before the answer handles its documents itself.
  if (answered && receiver) receiver(std::move(documents));
}

void SingleInstance::Impl::Drop(ConnectionRef connection) {
  // Called from the notifier's and the timer's own signals: they go later.
  connection->notifier->setEnabled(false);
  connection->notifier->deleteLater();
  connection->deadline->stop();
  connection->deadline->deleteLater();
  connections.erase(connection);
}

void SingleInstance::Impl::StopListening() {
  if (!listening) return;
  listen_notifier->setEnabled(false);
  listen_notifier->deleteLater();
  listen_notifier = nullptr;
  ::unlink(SocketFile(folder).c_str());
  listening.reset();
}

SingleInstance::SingleInstance(fs::path folder) : impl_(std::make_unique<Impl>()) { impl_->folder = std::move(folder); }

SingleInstance::~SingleInstance() { Close(); }

fs::path SingleInstance::SocketFile(const fs::path& folder) { return folder / kSocketName; }

bool SingleInstance::TryBecomeFirst() {
  if (impl_->lock) return true;
  // The kernel lets go of the lock however the holder ends, kill -9 included:
  // a lock file left behind by a crash holds nobody back.
  const fs::path file = impl_->folder / kLockName;
  OwnedFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  impl_->lock = std::move(fd);
  return true;
}

SingleInstance::HandOver SingleInstance::HandOverDocuments(const Documents& documents,
                                                           std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  const std::string message = DocumentsMessage::Encode(documents);
  // What the first run would refuse is not sent at all.
  if (DocumentsMessage().Add(message) != DocumentsMessage::State::kComplete) return HandOver::kNotTaken;
  auto address = SocketAddress(SocketFile(impl_->folder));
  if (!address) return HandOver::kNotTaken;
  while (true) {
    if (TryBecomeFirst()) return HandOver::kNowFirst;
    const OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return HandOver::kNotTaken;
    if (::connect(fd.get(), AsSockaddr(*address), sizeof *address) == 0) {
      if (Exchange(fd.get(), message, deadline)) return HandOver::kTaken;
      // Closed unanswered: the first run is quitting, and has let go of the
      // lock, or it refused the message.
      return TryBecomeFirst() ? HandOver::kNowFirst : HandOver::kNotTaken;
    }
    if (Clock::now() >= deadline) return HandOver::kNotTaken;
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool SingleInstance::Listen(std::function<void(Documents)> receiver) {
  if (!impl_->lock) return false;
  if (impl_->listening) return true;
  const fs::path file = SocketFile(impl_->folder);
  auto address = SocketAddress(file);
  if (!address) return false;
  // Left by a run that was killed: this run holds the lock, so nobody listens there.
  ::unlink(file.c_str());
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd || ::bind(fd.get(), AsSockaddr(*address), sizeof *address) != 0) return false;
  if (::chmod(file.c_str(), 0600) != 0 || ::listen(fd.get(), kListenBacklog) != 0) {
    ::unlink(file.c_str());
    return false;
  }
  impl_->listening = std::move(fd);
  impl_->receiver = std::move(receiver);
  impl_->listen_notifier = new QSocketNotifier(impl_->listening.get(), QSocketNotifier::Read);
  QObject::connect(impl_->listen_notifier, &QSocketNotifier::activated, [impl = impl_.get()] { impl->Accept(); });
  return true;
}

void SingleInstance::Close() {
  impl_->StopListening();
  impl_->lock.reset();
  // After the lock: a sender that sees its connection close finds it free.
  while (!impl_->connections.empty()) impl_->Drop(impl_->connections.begin());
  impl_->receiver = nullptr;
}

fs::path PrivateRuntimeFolder(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const fs::path folder = fs::path(runtime) / name;
    if (MakePrivateFolder(folder)) return folder;
  }
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error) temporary = "/tmp";
  const fs::path folder = temporary / (name + "-runtime-" + std::to_string(::getuid()));
  return MakePrivateFolder(folder) ? folder : fs::path();
}

}  // namespace fw
