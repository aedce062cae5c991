#include "framework/owned_fd.h"

#include <unistd.h>

namespace fw {

OwnedFd::~OwnedFd() { reset(); }

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void OwnedFd::reset(int fd) {
  // A close that fails has still let go of the descriptor on Linux: it is
  // never tried again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int OwnedFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace fw
