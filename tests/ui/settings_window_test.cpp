// The settings window as App::Event_Open builds it, in Qt's offscreen
// platform: its frame, its twelve controls, their anchoring, the focus in its
// fields, the single live window and the logo in its well.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/startup_timer.h"
#include "framework/html_viewer.h"
#include "framework/image_well.h"
#include "framework/label.h"
#include "framework/picture.h"
#include "framework/push_button.h"
#include "framework/text_field.h"
#include "framework/window_qt.h"
#include "tests/support/pictures.h"
#include "tests/ui/settings_window_fixture.h"
#include "ui/logo.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

using testing::NativeContent;
using testing::NativeOf;
using testing::NativeWindow;
using testing::SettingsWindowTest;
using testing::ShowAndActivate;

using Strings = std::vector<std::string>;
using Accessor = std::function<std::shared_ptr<fw::Control>(const WndMain&)>;

// One control as the window makes it: where it sits in the 654 x 328
// content, where its locks put it once the content is 854 x 428, and what it
// shows. The accessor gives nil for a control of another class.
struct ControlRow {
  const char* name;
  Accessor accessor;
  QRect placed;
  QRect after_resize;
  const char* shown;
};

std::string ShownText(const fw::RectControl& control) {
  if (auto* field = NativeOf<QLineEdit>(control)) return field->text().toStdString();
  if (auto* button = NativeOf<QAbstractButton>(control)) return button->text().toStdString();
  if (auto* label = NativeOf<QLabel>(control)) return label->text().toStdString();
  return {};
}

QRect Geometry(const fw::RectControl& control) {
  return QRect(control.Left(), control.Top(), control.Width(), control.Height());
}

// In the order of creation, which is also the tab order. The About label's
// text comes from the window's Open handler (see the About panel's tests).
const std::vector<ControlRow>& Controls() {
  static const std::vector<ControlRow> rows = {
      {"TxtMaxWidth", [](const WndMain& w) { return w.TxtMaxWidth(); }, QRect(580, 27, 54, 22), QRect(780, 27, 54, 22),
       "800"},
      {"LblMaxWidth", [](const WndMain& w) { return w.LblMaxWidth(); }, QRect(444, 27, 124, 20),
       QRect(644, 27, 124, 20), "Max Width (px):"},
      {"TxtMaxHeight", [](const WndMain& w) { return w.TxtMaxHeight(); }, QRect(580, 61, 54, 22),
       QRect(780, 61, 54, 22), "600"},
      {"LblMaxHeight", [](const WndMain& w) { return w.LblMaxHeight(); }, QRect(444, 61, 124, 20),
       QRect(644, 61, 124, 20), "Max Height (px):"},
      {"LblMaxHeight1", [](const WndMain& w) { return w.LblMaxHeight1(); }, QRect(444, 95, 124, 21),
       QRect(644, 95, 124, 21), "Max Size (KB):"},
      {"TxtMaxSize", [](const WndMain& w) { return w.TxtMaxSize(); }, QRect(580, 94, 54, 22), QRect(780, 94, 54, 22),
       "500"},
      {"BtnOK", [](const WndMain& w) { return w.BtnOK(); }, QRect(554, 288, 80, 20), QRect(754, 388, 80, 20), "OK"},
      {"ImageWell1", [](const WndMain& w) { return w.ImageWell1(); }, QRect(7, 14, 119, 119), QRect(7, 14, 119, 119),
       nullptr},
      {"BtnDefaults", [](const WndMain& w) { return w.BtnDefaults(); }, QRect(7, 288, 80, 20), QRect(7, 388, 80, 20),
       "Defaults"},
      {"BtnCancel", [](const WndMain& w) { return w.BtnCancel(); }, QRect(464, 288, 80, 20), QRect(664, 388, 80, 20),
       "Cancel"},
      {"AboutHTMLViewer", [](const WndMain& w) { return w.AboutHTMLViewer(); }, QRect(7, 135, 627, 141),
       QRect(7, 135, 827, 241), nullptr},
      {"TxtAbout", [](const WndMain& w) { return w.TxtAbout(); }, QRect(138, 27, 314, 95), QRect(138, 27, 514, 95),
       nullptr},
  };
  return rows;
}

std::shared_ptr<fw::RectControl> Registered(const WndMain& window, const char* name) {
  return std::dynamic_pointer_cast<fw::RectControl>(window._ControlByName(name));
}

using SettingsWindow = SettingsWindowTest;

TEST_F(SettingsWindow, IsTitledAndSizedByItsRecordAndStaysHiddenUntilShown) {
  EXPECT_EQ(window_->Title(), "QVZ Image Resizer Preferences");
  EXPECT_EQ(NativeWindow(*window_)->windowTitle().toStdString(), "QVZ Image Resizer Preferences");
  EXPECT_EQ(window_->Width(), 654);
  EXPECT_EQ(window_->Height(), 328);
  EXPECT_EQ(NativeContent(*window_)->size(), QSize(654, 328));
  EXPECT_FALSE(window_->Visible());
  EXPECT_FALSE(NativeWindow(*window_)->isVisible());

  window_->Show();
  EXPECT_TRUE(window_->Visible());
  EXPECT_TRUE(NativeWindow(*window_)->isVisible());
}

TEST_F(SettingsWindow, HoldsTheTwelveControlsInTabOrderWithTheirPlacesAndTexts) {
  const Strings registered = fw::Window::Native(*window_).ControlNames();
  Strings expected;
  for (const ControlRow& row : Controls()) expected.push_back(row.name);
  EXPECT_EQ(registered, expected);

  for (size_t index = 0; index < Controls().size(); ++index) {
    const ControlRow& row = Controls()[index];
    SCOPED_TRACE(row.name);
    const auto control = Registered(*window_, row.name);
    ASSERT_TRUE(control);
    EXPECT_EQ(row.accessor(*window_), control) << "the accessor gives the control as its own class";
    EXPECT_EQ(control->TabIndex(), static_cast<int32_t>(index));
    EXPECT_EQ(Geometry(*control), row.placed);
    EXPECT_EQ(NativeOf<QWidget>(*control)->geometry(), row.placed);
    if (row.shown != nullptr) {
      EXPECT_EQ(ShownText(*control), row.shown);
    }
  }
}

TEST_F(SettingsWindow, TabMovesTheFocusThroughTheControlsInTabIndexOrder) {
  ShowAndActivate(*window_);
  NativeOf<QWidget>(*window_->TxtMaxWidth())->setFocus();

  // Labels and the logo take no focus. Inside the About viewer Tab goes on
  // to its links, so the walk ends there.
  Strings order;
  for (int press = 0; press < 7; ++press) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    order.push_back(focus->objectName().toStdString());
    testing::PressKey(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(order, (Strings{"TxtMaxWidth", "TxtMaxHeight", "TxtMaxSize", "BtnOK", "BtnDefaults", "BtnCancel",
                            "AboutHTMLViewer"}));
}

TEST_F(SettingsWindow, ResizingMovesAndStretchesTheControlsAsTheirLocksSay) {
  ShowAndActivate(*window_);
  const int bar_height = NativeWindow(*window_)->height() - 328;
  NativeWindow(*window_)->resize(854, 428 + bar_height);
  QApplication::processEvents();

  EXPECT_EQ(window_->Width(), 854);
  EXPECT_EQ(window_->Height(), 428);
  for (const ControlRow& row : Controls()) {
    SCOPED_TRACE(row.name);
    const auto control = Registered(*window_, row.name);
    ASSERT_TRUE(control);
    EXPECT_EQ(Geometry(*control), row.after_resize);
    EXPECT_EQ(NativeOf<QWidget>(*control)->geometry(), row.after_resize);
  }
}

// The keyboard's way through the fields: the window opens with the first
// field's text selected, Tab and Shift+Tab select the text of the field they
// reach, so typing replaces a value, and Return then stores what was typed.
TEST_F(SettingsWindow, OpeningAndTabSelectTheFieldsTextSoTypingReplacesIt) {
  MarkPrefsFile();
  const auto selected = [] {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return field == nullptr ? std::string("no field") : field->selectedText().toStdString();
  };
  Strings seen;
  const bool quit = testing::RunUntilQuit([&] {
    ShowAndActivate(*window_);
    EXPECT_EQ(QApplication::focusWidget(), NativeOf<QWidget>(*window_->TxtMaxWidth()));
    seen.push_back(selected());
    testing::TypeText(QApplication::focusWidget(), "1234");
    testing::PressKey(nullptr, Qt::Key_Tab);
    seen.push_back(selected());
    testing::TypeText(QApplication::focusWidget(), "700");
    testing::PressKey(nullptr, Qt::Key_Tab);
    seen.push_back(selected());
    testing::PressKey(nullptr, Qt::Key_Backtab, Qt::ShiftModifier);
    seen.push_back(selected());
    testing::PressKey(nullptr, Qt::Key_Return);
  });
  ASSERT_TRUE(quit) << "Return did not end the event loop";
  EXPECT_EQ(seen, (Strings{"800", "600", "500", "700"}));
  EXPECT_EQ(PrefsText(), "1234\n700\n500\n");
}

// A click places the caret where it lands, and leaving the window and coming
// back leaves it there.
TEST_F(SettingsWindow, AClickPlacesTheCaretAndComingBackToTheWindowKeepsIt) {
  ShowAndActivate(*window_);
  auto* height = NativeOf<QLineEdit>(*window_->TxtMaxHeight());
  testing::ClickAt(height, QPoint(height->width() - 3, height->height() / 2));
  ASSERT_EQ(QApplication::focusWidget(), height);
  EXPECT_FALSE(height->hasSelectedText());
  EXPECT_EQ(height->cursorPosition(), 3);
  testing::TypeText(height, "0");
  EXPECT_EQ(window_->TxtMaxHeight()->Text(), "6000");

  QApplication::setActiveWindow(nullptr);
  QApplication::processEvents();
  ShowAndActivate(*window_);
  ASSERT_EQ(QApplication::focusWidget(), height);
  EXPECT_FALSE(height->hasSelectedText());
  EXPECT_EQ(height->cursorPosition(), 4);
}

// Which of the two callers asks the accessor for the window first: the
// application's Open handler, filling the fields, or start-up's default
// view. The start-up timer later finds the window and shows it.
enum class FirstCaller { kApplicationOpen, kStartup };

void PrintTo(FirstCaller first, std::ostream* out) {
  *out << (first == FirstCaller::kApplicationOpen ? "ApplicationOpenFirst" : "StartupFirst");
}

class OneWindow : public SettingsWindowTest, public ::testing::WithParamInterface<FirstCaller> {
 protected:
  // Native windows of the settings window's class, closed ones that the
  // event loop has not yet deleted left aside.
  static int NativeSettingsWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == "WndMain.WndMain") ++count;
    }
    return count;
  }
};

TEST_P(OneWindow, WhicheverCallerComesFirstMakesTheOnlyWindow) {
  testing::CloseSettingsWindow();
  window_.reset();
  ASSERT_EQ(NativeSettingsWindows(), 0);

  std::shared_ptr<WndMain> made_by_startup;
  if (GetParam() == FirstCaller::kStartup) made_by_startup = ::WndMain();
  ::App()->Event_Open();
  testing::DisarmStartupTimer();
  if (GetParam() == FirstCaller::kApplicationOpen) made_by_startup = ::WndMain();

  const auto window = ::WndMain();
  EXPECT_EQ(window, made_by_startup);
  EXPECT_EQ(NativeSettingsWindows(), 1);
  EXPECT_EQ(window->TxtMaxWidth()->Text(), "800");
  EXPECT_EQ(window->TxtMaxHeight()->Text(), "600");
  EXPECT_EQ(window->TxtMaxSize()->Text(), "500");
  EXPECT_FALSE(window->Visible());

  core::StartupTimer().Event_Action();
  EXPECT_EQ(::WndMain(), window);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(NativeSettingsWindows(), 1);
}

INSTANTIATE_TEST_SUITE_P(SettingsWindow, OneWindow,
                         ::testing::Values(FirstCaller::kApplicationOpen, FirstCaller::kStartup),
                         [](const ::testing::TestParamInfo<FirstCaller>& info) {
                           return info.param == FirstCaller::kApplicationOpen ? "ApplicationOpenFirst" : "StartupFirst";
                         });

TEST_F(SettingsWindow, ShowsTheLogoFromTheResourcesFolder) {
  const auto logo = window_->ImageWell1()->Image();
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo, x_mivologo::mivologo());
  const auto file =
      testing_support::ReadPictureInfo(std::filesystem::path(QVZ_RESOURCES_DIR) / "mivo logo 3d-v2 copy.png");
  EXPECT_EQ(logo->Width(), file.width);
  EXPECT_EQ(logo->Height(), file.height);
}

}  // namespace
}  // namespace ui
