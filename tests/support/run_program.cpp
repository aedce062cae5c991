#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

// Reads the pipe `fd` into `text` until the program's end closes it.
std::thread ReadAll(int fd, std::string& text) {
  return std::thread([fd, &text] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0) text.append(buffer, size_t(got));
    }
    ::close(fd);
  });
}

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

RunningProgram::RunningProgram(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> changes = environment;
  if (changes.count("XDG_RUNTIME_DIR") == 0) {
    runtime_folder_ = std::make_unique<TempDir>();
    changes["XDG_RUNTIME_DIR"] = runtime_folder_->path().string();
  }
  std::vector<std::string> argv_text = {binary.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = MergedEnvironment(changes);
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  // Close-on-exec: a program started meanwhile by another thread must not
  // keep these pipes open.
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  started_ = std::chrono::steady_clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, STDIN_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  output_reader_ = ReadAll(out_pipe[0], standard_output_);
  error_reader_ = ReadAll(err_pipe[0], standard_error_);
}

RunningProgram::~RunningProgram() {
  if (!ended_) Wait(std::chrono::milliseconds(0));
}

bool RunningProgram::Running() {
  if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
    ended_ = true;
    ended_at_ = std::chrono::steady_clock::now();
  }
  return !ended_;
}

void RunningProgram::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

ProgramResult RunningProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
      ended_at_ = std::chrono::steady_clock::now();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ProgramResult result;
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at_ - started_);
  if (output_reader_.joinable()) output_reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
  result.standard_output = standard_output_;
  result.standard_error = standard_error_;
  result.exit_status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout) {
  return RunProgramAt(QVZ_BINARY, arguments, environment, timeout);
}

ProgramResult RunProgramAt(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout) {
  RunningProgram program(binary, arguments, environment);
  return program.Wait(timeout);
}

}  // namespace testing_support
