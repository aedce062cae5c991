/*
 * Tests Window through the OpenTestWindow fixture, which builds a TestWindow, runs a controls hook
 * and then a layout hook, and opens it. TestWindow records each hook and button action in its
 * calls list, and most tests compare that list or the native Qt widgets against the framework's
 * own properties. The tests cover how the framework keeps an open window alive, resizing with
 * anchoring locks, keyboard focus and default or cancel buttons, main-thread checks, and weak
 * against strong event handlers.
 */
#include "framework/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/delegate.h"
#include "framework/exceptions.h"
#include "framework/label.h"
#include "framework/menu_item.h"
#include "framework/push_button.h"
#include "framework/set_properties.h"
#include "framework/text_field.h"
#include "tests/framework/window_fixture.h"

namespace fw {
namespace {

using testing::AddControl;
using testing::NativeOf;
using testing::OpenTestWindow;
using testing::PressKey;
using testing::TestWindow;

using Strings = std::vector<std::string>;

// The key under which _GetImplicitWindow finds the live TestWindow; an unrelated key such as
// "Other.Other" gives nullptr.
constexpr char kClassName[] = "TestWindow.TestWindow";

TEST(Window, ConstructionRunsLayoutThenCreateControlsThenOpenOnce) {
  OpenTestWindow window([&](TestWindow& self) { AddControl<TextField>(self, "Field", 10, 10, 80, 22); });
  EXPECT_EQ(window->calls, (Strings{"Layout", "CreateControls", "Open"}));
  EXPECT_NE(window->_ControlByName("Field"), nullptr);
  EXPECT_EQ(window->_ControlByName("Nothing"), nullptr);

  // Two Close calls and then a native close still add only one "Close" entry, so closing more than
  // once has no further effect.
  window->Close();
  window->Close();
  window.Native()->close();
  EXPECT_EQ(window->calls, (Strings{"Layout", "CreateControls", "Open", "Close"}));
}

TEST(Window, TheFrameworkHoldsTheLiveWindowUntilTheUserClosesIt) {
  std::weak_ptr<Window> held;
  QWidget* native = nullptr;
  {
    auto window = std::make_shared<TestWindow>();
    window->Constructor();
    held = window;
    native = Window::Native(*window).TopLevel();
  }
  ASSERT_FALSE(held.expired());
  EXPECT_EQ(_GetImplicitWindow(kClassName), held.lock());
  EXPECT_EQ(_GetImplicitWindow("Other.Other"), nullptr);

  // Closing the native widget is what releases the framework's reference: afterwards the lookup
  // fails and the weak pointer has expired.
  native->close();
  EXPECT_EQ(_GetImplicitWindow(kClassName), nullptr);
  EXPECT_TRUE(held.expired());
}

TEST(Window, AHookThatRaisesLeavesConstructorAndNoLiveWindow) {
  auto window = std::make_shared<TestWindow>();
  // A hook that throws stops construction there: Open never runs and no live window is registered.
  window->make_controls = [](TestWindow&) { throw NilObjectException("no logo"); };
  EXPECT_THROW(window->Constructor(), NilObjectException);
  EXPECT_EQ(_GetImplicitWindow(kClassName), nullptr);
  EXPECT_EQ(window->calls, (Strings{"Layout", "CreateControls"}));
}

TEST(Window, AWindowHiddenByItsLayoutStaysHiddenUntilShow) {
  OpenTestWindow window({}, [](TestWindow& self) { self.SetVisible(false); });
  EXPECT_FALSE(window->Visible());
  EXPECT_FALSE(window.Native()->isVisible());
  window->Show();
  EXPECT_TRUE(window->Visible());
  EXPECT_TRUE(window.Native()->isVisible());
}

// With a bar of height h, the 300 x 200 content starts at y = h and the native window is 300 x
// (200 + h); a bar 24 pixels high gives 300 x 224.
TEST(Window, TheMenuBarSitsAboveAContentAreaOfWidthByHeight) {
  auto bar = std::make_shared<MenuBar>();
  auto file = std::make_shared<MenuItem>();
  file->SetName("FileMenu");
  file->SetText("&File");
  bar->Append(file);
  OpenTestWindow window({}, [&](TestWindow& self) {
    self.SetMenuBar(bar);
    self.SetWidth(300);
    self.SetHeight(200);
  });
  const QWidget* menu_bar = Window::Native(*window).MenuBar();
  ASSERT_NE(menu_bar, nullptr);
  const int bar_height = menu_bar->height();
  EXPECT_GT(bar_height, 0);
  EXPECT_EQ(window->MenuBar(), bar);
  EXPECT_EQ(window->Width(), 300);
  EXPECT_EQ(window->Height(), 200);
  EXPECT_EQ(window.Content()->geometry(), QRect(0, bar_height, 300, 200));
  EXPECT_EQ(window.Native()->size(), QSize(300, 200 + bar_height));
}

// One anchoring case: the four lock flags and the rectangle the control must have after the
// resize.
struct AnchorCase {
  bool left, top, right, bottom;
  QRect expected;
};

class Anchoring : public ::testing::TestWithParam<AnchorCase> {};

// Lets gtest print a failing case as its four flags, e.g. "locks 1101".
void PrintTo(const AnchorCase& lock, std::ostream* out) {
  *out << "locks " << lock.left << lock.top << lock.right << lock.bottom;
}

// A 100 x 30 control at (10, 20) in 400 x 300 content; the window then grows
// by 100 x 50.
TEST_P(Anchoring, LocksMoveOrStretchTheControlWhenTheWindowIsResized) {
  const AnchorCase& lock = GetParam();
  std::shared_ptr<TextField> field;
  OpenTestWindow window(
      [&](TestWindow& self) {
        field = self.__New<TextField>();
        field->Constructor();
        self._AddControl("Field", field);
        SetProperty(*field, "LockLeft", lock.left);
        SetProperty(*field, "LockTop", lock.top);
        SetProperty(*field, "LockRight", lock.right);
        SetProperty(*field, "LockBottom", lock.bottom);
        field->SetLeft(10);
        field->SetTop(20);
        field->SetWidth(100);
        field->SetHeight(30);
      },
      [](TestWindow& self) {
        self.SetWidth(400);
        self.SetHeight(300);
      });
  // Growing by 100 x 50 moves or stretches locked edges: with LockRight alone the left edge goes
  // 10 -> 110, with LockLeft and LockRight the width goes 100 -> 200, and with LockBottom alone
  // the top goes 20 -> 70. With no locks the control stays where it is, as with left and top.
  window.Native()->resize(500, 350);
  // Delivers the resize event, so the framework updates its controls before they are read.
  QApplication::processEvents();

  EXPECT_EQ(window->Width(), 500);
  // Both the framework's properties and the native line edit must show the new geometry.
  EXPECT_EQ(QRect(field->Left(), field->Top(), field->Width(), field->Height()), lock.expected);
  EXPECT_EQ(NativeOf<QLineEdit>(*field)->geometry(), lock.expected);
}

// Builds the case's name from the locks that are set, e.g. "LeftTopBottom"; an empty name is not
// allowed for a parameter, hence "None".
std::string LockNames(const ::testing::TestParamInfo<AnchorCase>& info) {
  const AnchorCase& lock = info.param;
  std::string name;
  if (lock.left) name += "Left";
  if (lock.top) name += "Top";
  if (lock.right) name += "Right";
  if (lock.bottom) name += "Bottom";
  return name.empty() ? "None" : name;
}

INSTANTIATE_TEST_SUITE_P(Window, Anchoring,
                         ::testing::Values(AnchorCase{false, false, false, false, QRect(10, 20, 100, 30)},
                                           AnchorCase{true, true, false, false, QRect(10, 20, 100, 30)},
                                           AnchorCase{false, true, true, false, QRect(110, 20, 100, 30)},
                                           AnchorCase{true, true, true, false, QRect(10, 20, 200, 30)},
                                           AnchorCase{true, false, false, true, QRect(10, 70, 100, 30)},
                                           AnchorCase{true, true, false, true, QRect(10, 20, 100, 80)},
                                           AnchorCase{false, false, true, true, QRect(110, 70, 100, 30)},
                                           AnchorCase{true, true, true, true, QRect(10, 20, 200, 80)}),
                         LockNames);

// The right margin is 400 - 10 - 300 = 90. At width 100 the field gets 100 - 10 - 90 = 0, and back
// at 400 it gets 300 again, so the kept margin and not the shrunken width decides.
TEST(Window, AStretchedControlGetsItsSizeBackAfterTheWindowWasSmallerThanIt) {
  std::shared_ptr<TextField> field;
  OpenTestWindow window(
      [&](TestWindow& self) {
        field = AddControl<TextField>(self, "Field", 10, 20, 300, 30);
        SetProperty(*field, "LockRight", true);
      },
      [](TestWindow& self) {
        self.SetWidth(400);
        self.SetHeight(300);
      });
  window.Native()->resize(100, 300);
  QApplication::processEvents();
  EXPECT_EQ(field->Width(), 0);
  window.Native()->resize(400, 300);
  QApplication::processEvents();
  EXPECT_EQ(field->Width(), 300);
}

// The fields are made as Third, First, Second; made[1] is "First", the starting point of the tab
// walk.
TEST(Window, TabMovesTheFocusInTabIndexOrder) {
  std::vector<std::shared_ptr<RectControl>> made;
  OpenTestWindow window([&](TestWindow& self) {
    // Made in another order than the tab order; the label and the button
    // without a tab stop are passed over.
    const std::vector<std::pair<std::string, int>> fields = {{"Third", 4}, {"First", 0}, {"Second", 2}};
    for (const auto& [name, index] : fields) {
      auto field = AddControl<TextField>(self, name, 10, 30 * index, 80, 22);
      field->SetTabIndex(index);
      made.push_back(field);
    }
    AddControl<Label>(self, "Caption", 100, 0, 80, 22)->SetTabIndex(1);
    auto button = AddControl<PushButton>(self, "NoStop", 100, 30, 80, 22);
    button->SetTabIndex(3);
    SetProperty(*button, "TabStop", false);
  });
  // Makes the window active, so that focus changes and key presses reach its widgets.
  window.Activate();
  NativeOf<QWidget>(*made[1])->setFocus();

  Strings order;
  // Records the focused widget's object name, which matches the control name, before each of three
  // Tab presses.
  for (int i = 0; i < 3; ++i) {
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
    PressKey(nullptr, Qt::Key_Tab);
  }
  EXPECT_EQ(order, (Strings{"First", "Second", "Third"}));
}

// One key case: "what" names it, "key" and "modifiers" are pressed with "focus" focused, and
// "clicked" is the expected list of calls.
struct KeyCase {
  const char* what;
  const char* focus;  // the control that has the focus
  int key;
  Qt::KeyboardModifiers modifiers;
  Strings clicked;
};

class DefaultAndCancel : public ::testing::TestWithParam<KeyCase> {};

void PrintTo(const KeyCase& test, std::ostream* out) { *out << test.what; }

TEST_P(DefaultAndCancel, ReturnClicksTheFocusedElseTheDefaultButtonAndEscapeTheCancelButton) {
  OpenTestWindow window([&](TestWindow& self) {
    AddControl<TextField>(self, "Field", 10, 10, 80, 22);
    for (const char* name : {"BtnCancel", "BtnOK", "BtnOther"}) {
      auto button = AddControl<PushButton>(self, name, 10, 40, 80, 22);
      // Exactly one default button (BtnOK) and one cancel button (BtnCancel); BtnOther is neither.
      button->SetDefault(std::string(name) == "BtnOK");
      button->SetCancel(std::string(name) == "BtnCancel");
      // Each button's Action goes to ButtonAction, which records "Action <name>"; the final true
      // makes the handler weak, as in the last test.
      RuntimeAddEventHandler(button->Action(),
                             RuntimeCreateDelegate(std::static_pointer_cast<TestWindow>(self.shared_from_this()),
                                                   &TestWindow::ButtonAction, "( PushButton )", true));
    }
  });
  window.Activate();
  const auto focus = std::dynamic_pointer_cast<RectControl>(window->_ControlByName(GetParam().focus));
  ASSERT_TRUE(focus);
  NativeOf<QWidget>(*focus)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), NativeOf<QWidget>(*focus));
  // Cleared so that only the effect of the key press is compared.
  window->calls.clear();

  PressKey(nullptr, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(window->calls, GetParam().clicked);
}

// Return and keypad Enter in the field click the default button, while a focused button takes
// Return itself. Escape clicks the cancel button even from BtnOther, and Ctrl+Return and Space in
// the field click nothing.
INSTANTIATE_TEST_SUITE_P(
    Window, DefaultAndCancel,
    ::testing::Values(KeyCase{"Return", "Field", Qt::Key_Return, Qt::NoModifier, {"Action BtnOK"}},
                      KeyCase{"KeypadEnter", "Field", Qt::Key_Enter, Qt::KeypadModifier, {"Action BtnOK"}},
                      KeyCase{"Escape", "Field", Qt::Key_Escape, Qt::NoModifier, {"Action BtnCancel"}},
                      KeyCase{"CtrlReturn", "Field", Qt::Key_Return, Qt::ControlModifier, {}},
                      KeyCase{"Space", "Field", Qt::Key_Space, Qt::NoModifier, {}},
                      KeyCase{"ReturnOnDefault", "BtnOK", Qt::Key_Return, Qt::NoModifier, {"Action BtnOK"}},
                      KeyCase{"ReturnOnCancel", "BtnCancel", Qt::Key_Return, Qt::NoModifier, {"Action BtnCancel"}},
                      KeyCase{"ReturnOnOther", "BtnOther", Qt::Key_Return, Qt::NoModifier, {"Action BtnOther"}},
                      KeyCase{"KeypadEnterOnOther", "BtnOther", Qt::Key_Enter, Qt::KeypadModifier, {"Action BtnOther"}},
                      KeyCase{"EscapeOnOther", "BtnOther", Qt::Key_Escape, Qt::NoModifier, {"Action BtnCancel"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

// Each UI operation is run from a second thread and must throw ThreadAccessingUIException with the
// exact main-thread message.
TEST(Window, MembersRaiseOffTheMainThreadExceptThoseThatMayRunAnywhere) {
  std::shared_ptr<TextField> field;
  OpenTestWindow window([&](TestWindow& self) { field = AddControl<TextField>(self, "Field", 0, 0, 80, 22); });
  // Constructed off the main thread, so it must never get a native widget or run a hook.
  auto fresh = std::make_shared<TestWindow>();
  auto item = std::make_shared<MenuItem>();
  const std::vector<std::function<void()>> guarded = {
      [&] { fresh->Constructor(); },
      [&] { window->Show(); },
      [&] { field->SetText("1"); },
      [&] { (void)field->Left(); },
      [&] { item->Append(std::make_shared<MenuItem>()); },
  };

  Strings messages;
  bool anywhere_ok = false;
  std::thread other([&] {
    for (const auto& operation : guarded) {
      try {
        operation();
        messages.push_back("no exception");
      } catch (const ThreadAccessingUIException& error) {
        messages.push_back(error.Message());
      }
    }
    // The control lookup and __New must work from any thread; an exception escaping here would end
    // the process, since nothing in the thread catches it.
    anywhere_ok = window->_ControlByName("Field") == field && window->__New<Label>() != nullptr;
  });
  // Joined before messages and anywhere_ok are read, because the other thread writes both.
  other.join();

  const std::string expected =
      "A thread has attempted to manipulate a user interface element. This can only be done from "
      "the application's main thread.";
  EXPECT_EQ(messages, Strings(guarded.size(), expected));
  EXPECT_TRUE(anywhere_ok);
  // The refused Constructor left no native top level and ran no hook.
  EXPECT_EQ(Window::Native(*fresh).TopLevel(), nullptr);
  EXPECT_TRUE(fresh->calls.empty());
}

// Runs the same steps once with a weak handler and once with a strong one.
TEST(Window, AWeakHandlerRaisesOnceItsWindowHasGoneAndAStrongOneKeepsIt) {
  for (const bool weak : {true, false}) {
    SCOPED_TRACE(weak ? "weak" : "strong");
    auto window = std::make_shared<TestWindow>();
    window->Constructor();
    const auto handler =
        RuntimeCreateDelegate(window, &TestWindow::ViewerCancelLoad, "( HTMLViewer, String ) as Boolean", weak);
    window->cancel_answers = {true};
    // The single queued answer true comes back through the handler while the window is still
    // alive.
    EXPECT_TRUE(handler->Invoke(nullptr, "first"));

    // Close releases the framework's reference, so reset drops the last one held here.
    window->Close();
    window.reset();
    if (weak) {
      // A weak handler no longer reaches the freed window and throws.
      EXPECT_THROW(handler->Invoke(nullptr, "second"), NilObjectException);
    } else {
      // A strong handler kept the window alive and still gets its answer, this time false.
      EXPECT_FALSE(handler->Invoke(nullptr, "second"));
    }
  }
}

}  // namespace
}  // namespace fw
