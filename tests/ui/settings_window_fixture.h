#pragma once

// The settings window as the program makes it, driven in Qt's offscreen
// platform: the application object registered as start-up registers it, the
// preferences file in a temporary config folder, and helpers that reach the
// native widgets, type, and run the event loop until the program quits.

#include <gtest/gtest.h>

#include <QString>
#include <Qt>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/rect_control.h"
#include "framework/rect_control_qt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widgets.h"
#include "ui/wnd_main.h"

class QAction;
class QWidget;

namespace fw {
class Window;
}

namespace ui::testing {

// Runs the event loop with `action` called from inside it, and returns when
// the program quits. False when the action never ran or the program did not
// quit by itself; a watchdog then ends the loop so that a broken handler
// cannot hang the tests.
bool RunUntilQuit(const std::function<void()>& action);

// Points XDG_CONFIG_HOME, where the preferences file lives, at `folder` for
// as long as the object lives.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const std::filesystem::path& folder);
  ~ScopedConfigHome();
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Registers the application object as start-up does and lets the event loop
// deliver its Open event; once per test program. The start-up timer that Open
// arms is stopped, so that it never shows a window in the middle of a test.
void EnsureApplication();

// Closes the live settings window, if there is one, as the user does, and
// clears the quit that closing asks for.
void CloseSettingsWindow();

// Stops the start-up timer that App::Event_Open arms.
void DisarmStartupTimer();

// A fresh settings window, made by App::Event_Open from a preferences file
// holding the limits 800, 600 and 500; closed again after the test.
class SettingsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path PrefsFile() const;
  // The preferences file's bytes; empty when it cannot be read.
  std::string PrefsText() const;
  // Replaces the preferences file by one that no save of the program writes
  // (a fourth line), so that any rewrite shows.
  void MarkPrefsFile() const;
  // Closes the window, writes `prefs_text` as the preferences file and lets
  // App::Event_Open read it and make the window afresh.
  void ReopenWithPrefs(const std::string& prefs_text);

  testing_support::TempDir config_;
  std::optional<ScopedConfigHome> config_home_;
  std::shared_ptr<WndMain> window_;
};

// What the preferences file holds when the test set-up has run.
inline constexpr char kPrefsText[] = "800\n600\n500\n";
// What MarkPrefsFile writes.
inline constexpr char kMarkedPrefsText[] = "800\n600\n500\nnot rewritten\n";

using testing_support::ClickAt;
using testing_support::NativeOf;
using testing_support::PressKey;

// The native top-level window and its content area.
QWidget* NativeWindow(const fw::Window& window);
QWidget* NativeContent(const fw::Window& window);

// Shows `window` and makes it the active one, so that its widgets take the
// focus.
void ShowAndActivate(fw::Window& window);

// Types `text` into `target` key by key.
void TypeText(QWidget* target, const std::string& text);
// Selects all of a field's text and deletes it, with keys.
void ClearByKeys(QWidget* field);

// The entry captioned `entry_text` in the menu captioned `menu_text` of the
// window's native menu bar, or nullptr.
QAction* MenuEntry(const fw::Window& window, const QString& menu_text, const QString& entry_text);

}  // namespace ui::testing
