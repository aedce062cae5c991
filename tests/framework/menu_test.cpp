/*
 * Tests of the framework's menu tree: building a bar of MenuItem objects, finding items by name,
 * turning shortcut text into Qt key sequences, showing one tree on several windows, and routing a
 * chosen item to its handlers. MakeBar builds a File and an Edit menu. Choose triggers an item's
 * native QAction, which is the same path a click takes, so no menu has to be opened on screen. A
 * chosen item goes first to the item's Action handlers, then to the focused control's menu
 * handler, then to the framework's own edit behaviour, and any handler that returns true stops the
 * rest. The test that installs an application menu bar removes it again at its end, so later tests
 * start without one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QTextBrowser>
#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/delegate.h"
#include "framework/exceptions.h"
#include "framework/html_viewer.h"
#include "framework/menu_item.h"
#include "framework/menu_item_qt.h"
#include "framework/runtime.h"
#include "framework/text_field.h"
#include "tests/framework/window_fixture.h"

namespace fw {
namespace {

using testing::AddControl;
using testing::NativeOf;
using testing::OpenTestWindow;
using testing::TestWindow;

using Strings = std::vector<std::string>;

// Calls Constructor() before the setters. T defaults to MenuItem, so a subclass such as
// QuitMenuItem is built the same way.
template <class T = MenuItem>
std::shared_ptr<T> MakeItem(const std::string& name, const std::string& text, const std::string& shortcut = {}) {
  auto item = std::make_shared<T>();
  item->Constructor();
  item->SetName(name);
  item->SetText(text);
  // An empty shortcut is passed on as well; the Empty shortcut case shows that it gives an empty
  // QKeySequence.
  item->SetKeyboardShortcut(shortcut);
  return item;
}

// File > Quit; Edit > Undo, -, Cut, Copy, Paste, Delete, Select All.
std::shared_ptr<MenuBar> MakeBar() {
  auto bar = std::make_shared<MenuBar>();
  // Child sees only the bar's direct children, so each menu is appended to the bar before it is
  // filled through Child("FileMenu") or Child("EditMenu").
  bar->Append(MakeItem("FileMenu", "&File"));
  bar->Child("FileMenu")->Append(MakeItem<QuitMenuItem>("FileQuit", "&Quit", "Cmd+Q"));
  bar->Append(MakeItem("EditMenu", "&Edit"));
  // The "-" text becomes a separator, which still counts as an item: Edit ends up with seven
  // children, and Select All is at index 6.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"EditUndo", "&Undo"},
                                                                                   {"EditSeparator1", "-"},
                                                                                   {"EditCut", "Cu&t"},
                                                                                   {"EditCopy", "&Copy"},
                                                                                   {"EditPaste", "&Paste"},
                                                                                   {"EditClear", "&Delete"},
                                                                                   {"EditSelectAll", "Select &All"}}) {
    bar->Child("EditMenu")->Append(MakeItem(name, text));
  }
  return bar;
}

void Choose(const std::shared_ptr<MenuItem>& bar, const std::string& name) {
  // _Lookup searches the whole tree, and its result is dereferenced without a check, so name must
  // exist in the bar.
  MenuItem::Native(*bar->_Lookup(name)).Action()->trigger();
}

Strings Titles(const QMenuBar* bar) {
  Strings titles;
  // QAction texts keep the '&' mnemonic markers, so the titles compare as "&File", not "File".
  for (const QAction* action : bar->actions()) titles.push_back(action->text().toStdString());
  return titles;
}

TEST(MenuItem, ChildFindsDirectChildrenAndLookupTheWholeTree) {
  const auto bar = MakeBar();
  // Item is zero-based: index 1 is Edit, and index 2 is one past the end, so it throws
  // OutOfBoundsException instead of returning null.
  EXPECT_EQ(bar->Count(), 2);
  EXPECT_EQ(bar->Item(1), bar->Child("EditMenu"));
  EXPECT_THROW(bar->Item(2), OutOfBoundsException);
  // FileQuit sits under File, not directly under the bar, so Child misses it while _Lookup below
  // finds it.
  EXPECT_EQ(bar->Child("FileQuit"), nullptr);
  EXPECT_EQ(bar->Child("Nothing"), nullptr);

  const auto quit = bar->_Lookup("FileQuit");
  ASSERT_NE(quit, nullptr);
  // _Lookup returns the item that MakeItem<QuitMenuItem> built, still castable to its subclass.
  EXPECT_NE(RuntimeCheckCast<QuitMenuItem>(quit), nullptr);
  EXPECT_EQ(bar->_Lookup("EditMenu"), bar->Child("EditMenu"));
  EXPECT_EQ(bar->_Lookup("EditSelectAll"), bar->Child("EditMenu")->Item(6));
  EXPECT_EQ(bar->_Lookup("Nothing"), nullptr);
}

struct ShortcutCase {
  const char* what;
  std::string text;
  QKeySequence keys;
};

class Shortcut : public ::testing::TestWithParam<ShortcutCase> {};

// Gives gtest the case's label for failure output instead of a dump of its bytes.
void PrintTo(const ShortcutCase& test, std::ostream* out) { *out << test.what; }

TEST_P(Shortcut, CommandShortcutsBecomeThePlatformsKeys) {
  const auto item = MakeItem("EditUndo", "&Undo", GetParam().text);
  // Cmd becomes Qt's CTRL and Option becomes ALT, and case does not matter ("cmd+shift+z").
  // KeyboardShortcut returns the text as it was set, not a normalised form.
  EXPECT_EQ(MenuItem::Native(*item).Action()->shortcut(), GetParam().keys);
  EXPECT_EQ(item->KeyboardShortcut(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    MenuItem, Shortcut,
    ::testing::Values(ShortcutCase{"Cmd", "Cmd+Q", QKeySequence(Qt::CTRL | Qt::Key_Q)},
                      ShortcutCase{"LowerCase", "cmd+shift+z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                      ShortcutCase{"Option", "Option+Cmd+A", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
                      ShortcutCase{"Empty", "", QKeySequence()}),
    [](const ::testing::TestParamInfo<ShortcutCase>& info) { return std::string(info.param.what); });

TEST(MenuItem, OneTreeShowsOnEveryWindowAndFollowsLaterChanges) {
  const auto bar = MakeBar();
  // Both windows get the same tree. Help is appended only after both are open, and neither window
  // calls SetMenuBar again, so the native bars must follow the tree by themselves.
  _InstallApplicationMenuBar(bar);
  OpenTestWindow first({}, [&](TestWindow& self) { self.SetMenuBar(bar); });
  OpenTestWindow second({}, [&](TestWindow& self) { self.SetMenuBar(bar); });
  EXPECT_EQ(Titles(Window::Native(*first).MenuBar()), (Strings{"&File", "&Edit"}));

  bar->Append(MakeItem("HelpMenu", "&Help"));
  bar->Child("HelpMenu")->Append(MakeItem("HelpAbout", "&About"));
  EXPECT_EQ(Titles(Window::Native(*first).MenuBar()), (Strings{"&File", "&Edit", "&Help"}));
  EXPECT_EQ(Titles(Window::Native(*second).MenuBar()), (Strings{"&File", "&Edit", "&Help"}));

  const QMenu* edit = Window::Native(*first).MenuBar()->actions()[1]->menu();
  ASSERT_NE(edit, nullptr);
  // Seven actions: six items and the separator at index 1.
  EXPECT_EQ(edit->actions().size(), 7);
  EXPECT_TRUE(edit->actions()[1]->isSeparator());
  // Uninstalls the bar so that later tests start without an application menu bar.
  _InstallApplicationMenuBar(nullptr);
}

TEST(MenuItem, QuitEndsTheEventLoop) {
  const auto bar = MakeBar();
  OpenTestWindow window({}, [&](TestWindow& self) { self.SetMenuBar(bar); });
  bool stopped_by_watchdog = false;
  // Only a broken Quit lets the watchdog fire.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    stopped_by_watchdog = true;
    QApplication::exit(0);
  });
  watchdog.start(5000);
  // Queued with zero delay, the choice runs only after _RuntimeRun has entered the event loop, so
  // Quit has a running loop to end.
  QTimer::singleShot(0, [&] { Choose(bar, "FileQuit"); });
  _RuntimeRun();
  EXPECT_FALSE(stopped_by_watchdog);
}

// A field holding "hello world", with the focus.
struct FocusedField {
  // The window's build lambda assigns field while the window member is being constructed.
  FocusedField(const std::shared_ptr<MenuItem>& bar)
      : window([&](TestWindow& self) {
          self.SetMenuBar(bar);
          field = AddControl<TextField>(self, "Field", 10, 10, 200, 22);
        }) {
    // The window is activated before the line edit takes focus, so the Edit items find it as the
    // focused control.
    window.Activate();
    field->SetText("hello world");
    native()->setFocus();
  }
  QLineEdit* native() const { return NativeOf<QLineEdit>(*field); }

  // field is declared before window on purpose. Members are initialised in declaration order, so
  // field is already empty when window's lambda assigns it. In the other order, field's default
  // initialisation would run later and wipe the control out.
  std::shared_ptr<TextField> field;
  OpenTestWindow window;
};

TEST(MenuItem, EditItemsActOnTheFocusedTextField) {
  const auto bar = MakeBar();
  FocusedField focused(bar);
  QLineEdit* edit = focused.native();

  Choose(bar, "EditSelectAll");
  EXPECT_EQ(edit->selectedText(), QStringLiteral("hello world"));
  // Cut empties the field and leaves the whole text on the system clipboard. Two Pastes then
  // double it, and Undo takes back only the last one.
  Choose(bar, "EditCut");
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello world"));
  Choose(bar, "EditPaste");
  Choose(bar, "EditPaste");
  EXPECT_EQ(focused.field->Text(), "hello worldhello world");
  Choose(bar, "EditUndo");
  EXPECT_EQ(focused.field->Text(), "hello world");

  // Selects the first six characters, "hello " including the space, so Delete leaves "world".
  edit->setSelection(0, 6);
  Choose(bar, "EditCopy");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello "));
  Choose(bar, "EditClear");
  EXPECT_EQ(focused.field->Text(), "world");
}

// An empty optional means no handler of that kind is added. A value is what that handler returns,
// where true takes the choice. ran is the expected order of the calls, and copied says whether the
// framework's own Copy should reach the clipboard.
struct HandlerCase {
  const char* what;
  std::optional<bool> item_action;
  std::optional<bool> control_handler;
  Strings ran;
  bool copied;
};

class Handlers : public ::testing::TestWithParam<HandlerCase> {};

void PrintTo(const HandlerCase& test, std::ostream* out) { *out << test.what; }

TEST_P(Handlers, TheItemsActionThenTheFocusedControlsHandlerThenTheFrameworkHandleAChoice) {
  const auto bar = MakeBar();
  FocusedField focused(bar);
  focused.native()->selectAll();
  // The clipboard starts at "before" while the field's text is selected, so afterwards the
  // clipboard shows whether the framework's Copy ran.
  QApplication::clipboard()->setText(QStringLiteral("before"));

  Strings ran;
  const auto copy = bar->_Lookup("EditCopy");
  // The delegate's text "( MenuItem ) as Boolean" states its signature. The handler records the
  // item's name so that the order of calls can be compared.
  if (const auto answer = GetParam().item_action) {
    copy->Action().AddHandler(std::make_shared<Delegate<bool(std::shared_ptr<MenuItem>)>>(
        [&, answer](std::shared_ptr<MenuItem> item) {
          ran.push_back("item " + item->Name());
          return *answer;
        },
        "( MenuItem ) as Boolean"));
  }
  if (const auto answer = GetParam().control_handler) {
    focused.field->_AddMenuHandler("EditCopy", [&, answer] {
      ran.push_back("control");
      return *answer;
    });
  }
  Choose(bar, "EditCopy");
  EXPECT_EQ(ran, GetParam().ran);
  EXPECT_EQ(QApplication::clipboard()->text(),
            GetParam().copied ? QStringLiteral("hello world") : QStringLiteral("before"));
}

// item_takes_it: the item's true stops the chain, so the control handler never runs and nothing is
// copied. item_passes: both handlers return false, both run in order, and the framework copies.
// control_takes_it: there is no item handler, and the control's true blocks the copy.
INSTANTIATE_TEST_SUITE_P(MenuItem, Handlers,
                         ::testing::Values(HandlerCase{"none", std::nullopt, std::nullopt, {}, true},
                                           HandlerCase{"item_takes_it", true, true, {"item EditCopy"}, false},
                                           HandlerCase{"item_passes", false, false, {"item EditCopy", "control"}, true},
                                           HandlerCase{"control_takes_it", std::nullopt, true, {"control"}, false}),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                           return std::string(info.param.what);
                         });

TEST(MenuItem, TheViewersOwnEditActionsPassTheChoiceOnToTheFramework) {
  const auto bar = MakeBar();
  std::shared_ptr<HTMLViewer> viewer;
  OpenTestWindow window([&](TestWindow& self) {
    self.SetMenuBar(bar);
    viewer = AddControl<HTMLViewer>(self, "Viewer", 0, 0, 300, 100);
    // The handler invokes the viewer's own select-all delegate and returns what it gives. The
    // expectation below is only that choosing Select All leaves the whole page text selected.
    viewer->_AddMenuHandler(
        "EditSelectAll", [action = RuntimeCreateDelegate(viewer, &HTMLViewer::_EditSelectAll_Action, "(  ) as Boolean",
                                                         true)] { return action->Invoke(); });
  });
  // The page must be loaded and the browser focused before the choice, since Select All acts on
  // the focused control.
  viewer->LoadPage("<p>About this program</p>", nullptr);
  window.Activate();
  QTextBrowser* browser = NativeOf<QTextBrowser>(*viewer);
  browser->setFocus();

  Choose(bar, "EditSelectAll");
  EXPECT_EQ(browser->textCursor().selectedText(), QStringLiteral("About this program"));
}

}  // namespace
}  // namespace fw
