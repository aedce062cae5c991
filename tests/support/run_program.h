#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

struct ProgramResult {
  int exit_status = -1;  // the exit code, or 128 + signal when killed
  std::string standard_output;
  std::string standard_error;
  std::chrono::milliseconds elapsed{0};
};

// A program started in the background. Its environment is the test's own
// changed by `environment` (an empty value removes the variable). Unless
// `environment` names XDG_RUNTIME_DIR, the program gets a runtime folder of
// its own, so that runs started by tests running side by side never hand
// documents to each other. A program still running when the object goes is
// killed.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // True until the program has ended.
  bool Running();
  // Sends `signal` to the program.
  void Signal(int signal);
  // Waits for the program to end; kills it after `timeout`.
  ProgramResult Wait(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<TempDir> runtime_folder_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string standard_output_;
  std::string standard_error_;
  std::thread output_reader_;
  std::thread error_reader_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point ended_at_;
};

// Runs the built program with `arguments` and waits for it as above.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The same for another copy of the program, such as an installed one.
ProgramResult RunProgramAt(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace testing_support
