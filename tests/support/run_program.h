#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

struct ProgramResult {
  int exit_status = -1;  // the exit code, or 128 + signal when killed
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
};

// False when the tests run as the superuser and cannot take that power away
// from the program they start; tests of unreadable or read-only files are
// then pointless.
bool FileModesCanBeHonoured();

// The built program, started with `arguments` and the test's own environment
// changed by `environment` (an empty value removes the variable); its
// standard error is collected, its standard input is empty.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const ProgramOptions& options = {});
  // Kills the program if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // True until the program has ended.
  bool Running();
  // Ends the program at once with SIGKILL.
  void Kill();
  // Waits for the program to end, killing it when the timeout has passed
  // since it started; then what it did. Called once.
  ProgramResult Wait();

 private:
  bool Reap(bool block);

  ProgramOptions options_;
  pid_t child_ = -1;
  int error_pipe_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::thread reader_;
  ProgramResult result_;
  bool ended_ = false;
};

// Runs the built program to its end; see RunningProgram.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const ProgramOptions& options);

}  // namespace testing_support
