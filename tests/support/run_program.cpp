/*
 * Runs a program as a child through fork and execve, with its standard output and error sent
 * through pipes that two threads read into a ProgramResult. Between fork and exec the child
 * applies the ProgramOptions, exiting with 126 when one of them cannot be applied and with 127
 * when execve fails. RunningProgram builds argv and the environment before forking. Reap records
 * the exit status, elapsed time and peak resident size once, and WaitUntil kills the child at the
 * deadline, then joins the readers so the result holds all output.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

// Entries without '=' are skipped, a change replaces the inherited value and an empty value erases
// it; the map also sorts and de-duplicates. Example: environ HOME=/h and changes {HOME:"", X:"1"}
// give just "X=1".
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

namespace {

// The capabilities that let the superuser read, write and search whatever
// the file modes say.
constexpr int kFileModeCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

// With the version 3 header the kernel fills two data structs, each holding 32 capabilities; pid 0
// means the calling thread.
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
  // Both capabilities are below 32, so only data[0] needs its inheritable bits cleared; the other
  // sets are written back as read.
  __user_cap_data_struct data[2] = {};
  if (!GetCapabilities(data)) return false;
  for (int capability : kFileModeCapabilities) data[0].inheritable &= ~(1u << capability);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

// In the child: a mount namespace of its own, where /proc is empty.
bool HideProc() {
  // The root is made recursively private first, so the tmpfs mounted over /proc stays in the new
  // namespace and does not reach the parent's.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0;
}

[[noreturn]] void StartChild(int output_pipe, int error_pipe, const std::vector<char*>& argv,
                             const std::vector<char*>& envp, const ProgramOptions& options) {
  ::dup2(output_pipe, STDOUT_FILENO);
  ::dup2(error_pipe, STDERR_FILENO);
  // The pipes' own descriptors are close-on-exec, so only the dup2 copies on 1 and 2 survive into
  // the program.
  const int null_in = ::open("/dev/null", O_RDONLY);
  ::dup2(null_in, STDIN_FILENO);
  ::signal(SIGXFSZ, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  // Signals set to ignored stay ignored across exec, hence the reset to default above; a limit of
  // 0 leaves RLIMIT_FSIZE alone.
  if (options.file_size_limit != 0) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  // Only the superuser needs the drop; 126 tells a setup failure apart from a failed exec (127).
  if (options.honour_file_modes && ::geteuid() == 0 && !DropFileModeCapabilities()) ::_exit(126);
  if (options.without_proc && !HideProc()) ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Reads the pipe `fd` into `text` until the program's end closes it.
std::thread ReadAll(int fd, std::string& text) {
  return std::thread([fd, &text] {
    char buffer[4096];
    ssize_t got;
    // Reading stops at end of file, which comes only once every write end is closed, or on an
    // error other than EINTR.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0) text.append(buffer, size_t(got));
    }
  });
}

}  // namespace

// Dropping from the bounding set needs CAP_SETPCAP, so a superuser without it cannot honour file
// modes.
bool FileModesCanBeHonoured() {
  if (::geteuid() != 0) return true;
  __user_cap_data_struct data[2] = {};
  return GetCapabilities(data) && (data[0].effective & (1u << CAP_SETPCAP)) != 0;
}

bool ProcCanBeHidden() {
  const pid_t child = ::fork();
  // The probe runs in a throwaway child so that the test process keeps its own mount namespace.
  if (child == 0) ::_exit(HideProc() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment, const ProgramOptions& options)
    : options_(options) {
  std::map<std::string, std::string> changes = environment;
  // Any XDG_RUNTIME_DIR entry, even an empty one that removes the variable, means no private
  // folder is made.
  if (changes.count("XDG_RUNTIME_DIR") == 0) {
    runtime_folder_ = std::make_unique<TempDir>();
    changes["XDG_RUNTIME_DIR"] = runtime_folder_->path().string();
  }
  std::vector<std::string> argv_text = {options_.binary.empty() ? std::string(QVZ_BINARY) : options_.binary.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers point into argv_text and env_text, which must stay alive until the fork; the
  // child gets its own copy of them.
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
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ended_ = true;
    return;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ended_ = true;
    return;
  }
  // Taken before fork, so Wait() measures the timeout from the program's start.
  started_ = std::chrono::steady_clock::now();
  child_ = ::fork();
  if (child_ == 0) StartChild(out_pipe[1], err_pipe[1], argv, envp, options_);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  output_pipe_ = out_pipe[0];
  error_pipe_ = err_pipe[0];
  // On a failed fork the read ends are still stored for the destructor to close, and no reader
  // threads are started, so none is joined.
  if (child_ < 0) {
    ended_ = true;
    return;
  }
  output_reader_ = ReadAll(output_pipe_, result_.standard_output);
  error_reader_ = ReadAll(error_pipe_, result_.standard_error);
}

RunningProgram::RunningProgram(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment)
    : RunningProgram(arguments, environment, ProgramOptions{.binary = binary}) {}

RunningProgram::~RunningProgram() {
  if (!ended_) {
    Kill();
    // A blocking reap after SIGKILL leaves no zombie and lets the readers reach end of file before
    // they are joined.
    Reap(true);
  }
  if (output_reader_.joinable()) output_reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
  if (output_pipe_ >= 0) ::close(output_pipe_);
  if (error_pipe_ >= 0) ::close(error_pipe_);
}

bool RunningProgram::Reap(bool block) {
  if (ended_) return true;
  int status = 0;
  rusage usage{};
  // WNOHANG gives 0 while the child runs and -1 on error; both leave ended_ false.
  const pid_t done = ::wait4(child_, &status, block ? 0 : WNOHANG, &usage);
  if (done != child_) return false;
  ended_ = true;
  result_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  // A signal is reported as 128 plus its number: SIGKILL (9) gives 137.
  result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.peak_resident_kb = usage.ru_maxrss;
  return true;
}

bool RunningProgram::Running() { return !Reap(false); }

void RunningProgram::Signal(int signal) {
  if (Running()) ::kill(child_, signal);
}

void RunningProgram::Kill() { Signal(SIGKILL); }

ProgramResult RunningProgram::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // Polling every 2 ms instead of blocking lets the deadline be checked; past it, the child is
  // killed and reaped at once.
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      Reap(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The readers are joined only after the reap, so the returned output is complete.
  if (output_reader_.joinable()) output_reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
  return result_;
}

ProgramResult RunningProgram::Wait() { return WaitUntil(started_ + options_.timeout); }

ProgramResult RunningProgram::Wait(std::chrono::milliseconds timeout) {
  return WaitUntil(std::chrono::steady_clock::now() + timeout);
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
  // The destructor runs after Wait has already reaped the program, so it only closes the pipes.
  return program.Wait();
}

ProgramResult RunProgramAt(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout) {
  RunningProgram program(binary, arguments, environment);
  return program.Wait(timeout);
}

}  // namespace testing_support
