#include "tests/support/run_program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {
namespace {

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

// The capabilities that let the superuser read, write and search whatever
// the file modes say.
constexpr int kFileModeCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

// In the child, between fork and exec: system calls only. Dropped from the
// bounding set, the capabilities are not regained when the superuser runs
// the program; the inheritable and ambient sets must not carry them either.
bool DropFileModeCapabilities() {
  for (int capability : kFileModeCapabilities) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_data_struct data[2] = {};
  if (!GetCapabilities(data)) return false;
  for (int capability : kFileModeCapabilities) data[0].inheritable &= ~(1u << capability);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

[[noreturn]] void StartChild(int error_pipe, const std::vector<char*>& argv, const std::vector<char*>& envp,
                             const ProgramOptions& options) {
  ::dup2(error_pipe, STDERR_FILENO);
  ::close(error_pipe);
  const int null_in = ::open("/dev/null", O_RDONLY);
  ::dup2(null_in, STDIN_FILENO);
  ::signal(SIGXFSZ, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit != 0) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (options.honour_file_modes && ::geteuid() == 0 && !DropFileModeCapabilities()) ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

bool FileModesCanBeHonoured() {
  if (::geteuid() != 0) return true;
  __user_cap_data_struct data[2] = {};
  return GetCapabilities(data) && (data[0].effective & (1u << CAP_SETPCAP)) != 0;
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const ProgramOptions& options)
    : options_(options) {
  std::vector<std::string> argv_text = {QVZ_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = MergedEnvironment(environment);
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ended_ = true;
    return;
  }
  started_ = std::chrono::steady_clock::now();
  child_ = ::fork();
  if (child_ == 0) {
    ::close(err_pipe[0]);
    ::fcntl(err_pipe[1], F_SETFD, 0);
    StartChild(err_pipe[1], argv, envp, options_);
  }
  ::close(err_pipe[1]);
  error_pipe_ = err_pipe[0];
  if (child_ < 0) {
    ended_ = true;
    return;
  }
  reader_ = std::thread([this] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(error_pipe_, buffer, sizeof buffer)) > 0) result_.standard_error.append(buffer, got);
  });
}

RunningProgram::~RunningProgram() {
  if (!ended_) {
    Kill();
    Reap(true);
  }
  if (reader_.joinable()) reader_.join();
  if (error_pipe_ >= 0) ::close(error_pipe_);
}

bool RunningProgram::Reap(bool block) {
  if (ended_) return true;
  int status = 0;
  rusage usage{};
  const pid_t done = ::wait4(child_, &status, block ? 0 : WNOHANG, &usage);
  if (done != child_) return false;
  ended_ = true;
  result_.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.peak_resident_kb = usage.ru_maxrss;
  return true;
}

bool RunningProgram::Running() { return !Reap(false); }

void RunningProgram::Kill() {
  if (!ended_) ::kill(child_, SIGKILL);
}

ProgramResult RunningProgram::Wait() {
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() - started_ > options_.timeout) {
      Kill();
      Reap(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (reader_.joinable()) reader_.join();
  return result_;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout) {
  ProgramOptions options;
  options.timeout = timeout;
  return RunProgram(arguments, environment, options);
}

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const ProgramOptions& options) {
  RunningProgram program(arguments, environment, options);
  return program.Wait();
}

}  // namespace testing_support
