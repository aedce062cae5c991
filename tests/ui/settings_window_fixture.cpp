#include "tests/ui/settings_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "core/app.h"
#include "core/startup_timer.h"
#include "framework/runtime.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "framework/window_qt.h"
#include "tests/support/files.h"
#include "ui/main_menu_bar.h"

namespace ui::testing {
namespace {

// Long enough for any handler here, short enough not to stall the suite when
// one never quits.
constexpr int32_t kWatchdogMs = 5000;

class ActionTimer : public fw::Timer {
 public:
  explicit ActionTimer(std::function<void()> action) : action_(std::move(action)) {}
  void Event_Action() override { action_(); }

 private:
  std::function<void()> action_;
};

// Runs the event loop, calling `step` once right away (or, with `repeat`,
// again and again) until the program quits; false when the watchdog ended it.
bool RunLoop(const std::function<void()>& step, bool repeat) {
  bool watchdog_fired = false;
  ActionTimer stepper(step);
  stepper.SetPeriod(repeat ? 1 : 0);
  stepper.SetMode(repeat ? fw::Timer::kModeMultiple : fw::Timer::kModeSingle);
  ActionTimer watchdog([&] {
    watchdog_fired = true;
    fw::Quit(0);
  });
  watchdog.SetPeriod(kWatchdogMs);
  watchdog.SetMode(fw::Timer::kModeSingle);
  fw::_RuntimeRun();
  return !watchdog_fired;
}

// A quit asked for outside the event loop ends the next loop at once; this
// spends it, and otherwise runs an empty loop.
void SpendPendingQuit() {
  RunLoop([] { fw::Quit(0); }, false);
}

int KeyFor(char c) {
  if (std::isdigit(static_cast<unsigned char>(c))) return Qt::Key_0 + (c - '0');
  if (std::isalpha(static_cast<unsigned char>(c))) {
    return Qt::Key_A + (std::toupper(static_cast<unsigned char>(c)) - 'A');
  }
  if (c == '-') return Qt::Key_Minus;
  return Qt::Key_unknown;
}

}  // namespace

bool RunUntilQuit(const std::function<void()>& action) {
  bool ran = false;
  const bool quit_by_itself = RunLoop(
      [&] {
        ran = true;
        action();
      },
      false);
  return ran && quit_by_itself;
}

ScopedConfigHome::ScopedConfigHome(const std::filesystem::path& folder) {
  if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_ = saved;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  if (saved_) {
    setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

void EnsureApplication() {
  static bool registered = false;
  if (registered) return;
  registered = true;

  // As start-up's NewAppInstance makes and registers it.
  auto app = std::make_shared<core::App>();
  app->Constructor();
  app->SetMenuBar(::MainMenuBar());
  fw::_RuntimeRegisterAppObject(app);

  // Open reads and rewrites the preferences file: never the user's own.
  testing_support::TempDir config;
  ScopedConfigHome home(config.path());
  SpendPendingQuit();
  const bool opened = RunLoop(
      [] {
        if (::App()->fStartupTimer) fw::Quit(0);
      },
      true);
  ASSERT_TRUE(opened) << "the event loop did not deliver the application's Open event";
  DisarmStartupTimer();
  CloseSettingsWindow();
}

void DisarmStartupTimer() {
  if (auto app = ::App(); app && app->fStartupTimer) app->fStartupTimer->SetMode(fw::Timer::kModeOff);
}

void CloseSettingsWindow() {
  if (auto window = fw::_GetImplicitWindow("WndMain.WndMain")) {
    window->Close();
    SpendPendingQuit();
  }
}

void SettingsWindowTest::SetUp() {
  config_home_.emplace(config_.path());
  ReopenWithPrefs(kPrefsText);
  ASSERT_TRUE(window_);
  ASSERT_EQ(PrefsText(), kPrefsText);
}

void SettingsWindowTest::ReopenWithPrefs(const std::string& prefs_text) {
  window_.reset();
  testing_support::WriteFileText(PrefsFile(), prefs_text);
  CloseSettingsWindow();
  ::App()->Event_Open();
  DisarmStartupTimer();
  window_ = ::WndMain();
}

void SettingsWindowTest::TearDown() {
  CloseSettingsWindow();
  DisarmStartupTimer();
  window_.reset();
  config_home_.reset();
}

std::filesystem::path SettingsWindowTest::PrefsFile() const { return config_.path() / "QuorvanePrefs.txt"; }

std::string SettingsWindowTest::PrefsText() const { return testing_support::ReadFileText(PrefsFile()); }

void SettingsWindowTest::MarkPrefsFile() const { testing_support::WriteFileText(PrefsFile(), kMarkedPrefsText); }

QWidget* NativeWindow(const fw::Window& window) { return fw::Window::Native(window).TopLevel(); }

QWidget* NativeContent(const fw::Window& window) { return fw::Window::Native(window).Content(); }

void ShowAndActivate(fw::Window& window) {
  window.Show();
  QApplication::setActiveWindow(NativeWindow(window));
  QApplication::processEvents();
}

void TypeText(QWidget* target, const std::string& text) {
  for (const char c : text) PressKey(target, KeyFor(c), Qt::NoModifier, QString(QChar(c)));
}

void ClearByKeys(QWidget* field) {
  PressKey(field, Qt::Key_A, Qt::ControlModifier);
  PressKey(field, Qt::Key_Backspace);
}

QAction* MenuEntry(const fw::Window& window, const QString& menu_text, const QString& entry_text) {
  const QMenuBar* bar = fw::Window::Native(window).MenuBar();
  if (bar == nullptr) return nullptr;
  for (QAction* title : bar->actions()) {
    if (title->text() != menu_text || title->menu() == nullptr) continue;
    for (QAction* entry : title->menu()->actions()) {
      if (entry->text() == entry_text) return entry;
    }
  }
  return nullptr;
}

}  // namespace ui::testing
