#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "tests/support/run_program.h"

namespace testing_support {

VirtualDisplay::VirtualDisplay() {
  // Xvfb picks a free display itself and writes its number on this pipe
  // once it takes connections: no two tests ever share one.
  int number_pipe[2];
  if (::pipe2(number_pipe, O_CLOEXEC) != 0) return;
  const std::string number_fd = std::to_string(number_pipe[1]);
  server_ = ::fork();
  if (server_ == 0) {
    ::fcntl(number_pipe[1], F_SETFD, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", number_fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(number_pipe[1]);
  std::string number;
  pollfd watch{number_pipe[0], POLLIN, 0};
  const int patience = int(std::chrono::milliseconds(kNoHangTime).count());
  while (server_ > 0 && number.find('\n') == std::string::npos) {
    const int ready = ::poll(&watch, 1, patience);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[16];
    const ssize_t got = ready == 1 ? ::read(number_pipe[0], buffer, sizeof buffer) : -1;
    if (got <= 0) break;  // Xvfb is missing, failed, or never got going
    number.append(buffer, size_t(got));
  }
  ::close(number_pipe[0]);
  if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  if (server_ <= 0) return;
  ::kill(server_, SIGTERM);
  ::waitpid(server_, nullptr, 0);
}

}  // namespace testing_support
