#pragma once

namespace fw {

// A file descriptor, closed when it goes or when another takes its place.
class OwnedFd {
 public:
  OwnedFd() = default;
  // Takes `fd`, which may be -1 for none, as a failed call gives it.
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  // The descriptor, or -1 when none is held.
  int get() const { return fd_; }
  // True when a descriptor is held.
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);

 private:
  int release();

  int fd_ = -1;
};

}  // namespace fw
