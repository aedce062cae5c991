#include "tests/support/file_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

FileEvents::FileEvents(const std::filesystem::path& folder) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ACCESS) < 0) {
    throw std::runtime_error("cannot watch " + folder.string());
  }
}

FileEvents::~FileEvents() {
  if (fd_ >= 0) ::close(fd_);
}

int FileEvents::TimesPutInPlace(const std::string& name) {
  Collect();
  return put_in_place_[name];
}

int FileEvents::TimesRead(const std::string& name) {
  Collect();
  return read_[name];
}

void FileEvents::Collect() {
  alignas(inotify_event) char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) ++put_in_place_[name];
      if ((event->mask & IN_ACCESS) != 0) ++read_[name];
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace testing_support
