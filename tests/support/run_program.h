#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

#ifdef QVZ_SANITIZED
// Sanitized programs start and run several times slower, and their shadow
// memory makes their resident size meaningless.
inline constexpr int kSanitizerSlowdown = 3;
inline constexpr bool kResidentSizeIsMeaningful = false;
#else
inline constexpr int kSanitizerSlowdown = 1;
inline constexpr bool kResidentSizeIsMeaningful = true;
#endif

// A run over a few small files takes a second or two, the second the program
// waits after its last file included; one that has not ended after this
// long, even on a busy machine, would never have.
inline constexpr std::chrono::seconds kNoHangTime{20 * kSanitizerSlowdown};
// The most memory a run may take, whatever it is given.
inline constexpr long kMaxResidentKb = 500 * 1024;
// The most a run may take on the largest pictures, or with limits up to the
// largest the settings window takes (9999 x 9999).
inline constexpr long kMaxResidentKbForLargePictures = 1024 * 1024;

struct ProgramResult {
  int exit_status = -1;  // the exit code, or 128 + signal when killed
  std::string standard_output;
  std::string standard_error;
  std::chrono::milliseconds elapsed{0};
  long peak_resident_kb = 0;  // the program's largest resident set size
};

// How the program is started, besides its arguments and environment.
struct ProgramOptions {
  // The program is killed (SIGKILL) when it runs longer.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // The largest file the program may write, in bytes (RLIMIT_FSIZE); 0 for
  // no limit. The program starts with SIGXFSZ at its default action, which
  // ends a process that writes past the limit unless it sees to it.
  uint64_t file_size_limit = 0;
  // Runs the program without the superuser's power to pass over file modes,
  // so that a mode of 000 or 555 means to it what it means to anyone else.
  // See FileModesCanBeHonoured.
  bool honour_file_modes = false;
  // Runs the program where /proc is an empty folder (a mount namespace of
  // its own), as in a container or chroot without it. See ProcCanBeHidden.
  bool without_proc = false;
  // The program to run; empty for the built program.
  std::filesystem::path binary;
};

// False when this machine does not let the tests give a program a mount
// namespace of its own (it takes the superuser, or user namespaces).
bool ProcCanBeHidden();

// The test's own environment with `changes` made (an empty value removes
// the variable), as NAME=value entries sorted by name.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& changes);

// False when the tests run as the superuser and cannot take that power away
// from the program they start; tests of unreadable or read-only files are
// then pointless.
bool FileModesCanBeHonoured();

// A program started in the background with `arguments` and the test's own
// environment changed by `environment` (an empty value removes the
// variable); its standard output and error are collected, its standard input
// is empty. Unless `environment` names XDG_RUNTIME_DIR, the program gets a
// runtime folder of its own, so that runs started by tests running side by
// side never hand documents to each other. A program still running when the
// object goes is killed.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const ProgramOptions& options = {});
  // Another program, such as an installed copy.
  RunningProgram(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return child_; }
  // True until the program has ended.
  bool Running();
  // Sends `signal` to the program while it runs.
  void Signal(int signal);
  // Ends the program at once with SIGKILL.
  void Kill();
  // Waits for the program to end, killing it when the options' timeout has
  // passed since it started; then what it did. Called once.
  ProgramResult Wait();
  // The same, killing it when `timeout` has passed from now.
  ProgramResult Wait(std::chrono::milliseconds timeout);

 private:
  bool Reap(bool block);
  ProgramResult WaitUntil(std::chrono::steady_clock::time_point deadline);

  ProgramOptions options_;
  std::unique_ptr<TempDir> runtime_folder_;
  pid_t child_ = -1;
  int output_pipe_ = -1;
  int error_pipe_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::thread output_reader_;
  std::thread error_reader_;
  ProgramResult result_;
  bool ended_ = false;
};

// Runs the built program to its end; see RunningProgram.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const ProgramOptions& options);

// The same for another program, such as an installed copy.
ProgramResult RunProgramAt(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace testing_support
