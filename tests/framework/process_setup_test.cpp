// What the framework settles for the whole process at start leaves the
// environment alone: a web browser the program starts on a real display gets
// the user's environment as it was, whether the program chose the display
// platform or the user did. The program opens a web page on a virtual X
// display, with a stand-in for the desktop's opener first on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

constexpr const char* kPage = "https://example.org/qvz";

// Takes the place of xdg-open, through which the toolkit starts the web
// browser: it writes down the environment and the address it was handed,
// the environment last and whole.
void WriteStandInOpener(const fs::path& folder) {
  const fs::path opener = folder / "xdg-open";
  WriteFileText(opener,
                "#!/bin/sh\n"
                "here=$(dirname \"$0\")\n"
                "printf '%s' \"$1\" > \"$here/address\"\n"
                "cat /proc/$$/environ > \"$here/environment.part\"\n"
                "mv \"$here/environment.part\" \"$here/environment\"\n");
  fs::permissions(opener, fs::perms::owner_all);
}

// NAME=value entries, sorted: the test's own environment with `changes`
// made (an empty value removes the variable), or those of an environment
// block as /proc shows it.
std::vector<std::string> Entries(const std::map<std::string, std::string>& changes) {
  return testing_support::MergedEnvironment(changes);
}

std::vector<std::string> Entries(const std::string& block) {
  std::vector<std::string> entries;
  for (size_t start = 0; start < block.size();) {
    const size_t end = std::min(block.find('\0', start), block.size());
    entries.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The entries of `got` that `expected` lacks, marked "+", and those of
// `expected` that `got` lacks, marked "-".
std::vector<std::string> Differences(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  std::vector<std::string> added;
  std::vector<std::string> missing;
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(added));
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::vector<std::string> differences;
  for (const auto& entry : added) differences.push_back("+" + entry);
  for (const auto& entry : missing) differences.push_back("-" + entry);
  return differences;
}

TEST(ProgramsTheProgramStarts, GetTheUsersEnvironmentUnchanged) {
  const testing_support::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no X server: Xvfb could not be started (scripts/setup.sh installs it)";

  const struct {
    const char* what;
    const char* platform;  // QT_QPA_PLATFORM, empty for none
  } cases[] = {
      {"the program chose the display platform", ""},
      {"the user chose the display platform", "xcb"},
  };
  for (const auto& c : cases) {
    const TempDir opener;
    const TempDir runtime;
    WriteStandInOpener(opener.path());
    const std::map<std::string, std::string> changes = {
        {"PATH", opener.path().string() + ":" + std::getenv("PATH")},
        {"DISPLAY", display.name()},
        {"WAYLAND_DISPLAY", ""},
        {"QT_QPA_PLATFORM", c.platform},
        {"XDG_RUNTIME_DIR", runtime.path().string()},
    };

    const auto result = testing_support::RunProgramAt(OPEN_WEB_PAGE_BINARY, {kPage}, changes);

    EXPECT_EQ(result.exit_status, 0) << c.what;
    EXPECT_EQ(result.standard_error, "") << c.what;
    // The opener is started apart from the program, which may end first.
    const fs::path environment = opener.path() / "environment";
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kNoHangTime;
    while (!fs::exists(environment) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(environment)) << c.what << ": no web browser was started";
    EXPECT_EQ(ReadFileText(opener.path() / "address"), kPage) << c.what;
    EXPECT_EQ(Differences(Entries(ReadFileText(environment)), Entries(changes)), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
