// The real program started without files, as a double-click starts it: with
// the offscreen platform it keeps its settings window open, and with no
// display at all it says why it cannot.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RunProgram;
using testing_support::TempDir;

TEST(ProgramWithoutFiles, KeepsItsSettingsWindowOpenUntilTheUserLeaves) {
  TempDir config;
  // Well past the second after which the start-up timer shows the window.
  const auto result = RunProgram({}, {{"XDG_CONFIG_HOME", config.path().string()}, {"QT_QPA_PLATFORM", "offscreen"}},
                                 std::chrono::seconds(6));
  EXPECT_EQ(result.exit_status, 128 + SIGKILL) << "the program quit by itself";
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(testing_support::ReadFileText(config.path() / "QuorvanePrefs.txt"), "1920\n1080\n1000\n");
}

TEST(ProgramWithoutFiles, WithNoDisplaySaysOnOneLineThatTheWindowNeedsOneAndExitsWithOne) {
  // No display named at all, and one named that cannot be reached (left over
  // from an ended ssh session).
  for (const char* display : {"", ":99"}) {
    TempDir config;
    const auto result = RunProgram({},
                                   {{"XDG_CONFIG_HOME", config.path().string()},
                                    {"DISPLAY", display},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"QT_QPA_PLATFORM", ""}},
                                   std::chrono::seconds(20));
    EXPECT_EQ(result.exit_status, 1) << "DISPLAY=" << display;
    EXPECT_EQ(result.standard_error, "qvz: the settings window needs a display; set DISPLAY or WAYLAND_DISPLAY\n")
        << "DISPLAY=" << display;
  }
}

}  // namespace
