// The shared menu bar: its tree as the program builds it and as the window
// shows it, the window's item accessors, and choosing Quit and the Edit
// entries on the live window.
#include "ui/main_menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "framework/exceptions.h"
#include "framework/html_viewer.h"
#include "framework/menu_item.h"
#include "framework/text_field.h"
#include "framework/window_qt.h"
#include "tests/ui/settings_window_fixture.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

using testing::ClearByKeys;
using testing::kMarkedPrefsText;
using testing::MenuEntry;
using testing::NativeOf;
using testing::RunUntilQuit;
using testing::SettingsWindowTest;
using testing::ShowAndActivate;
using testing::TypeText;

using Strings = std::vector<std::string>;

// Every item below `item`, depth first, as "menu > name | caption | shortcut".
void Describe(const fw::MenuItem& item, Strings& out) {
  for (int32_t index = 0; index < item.Count(); ++index) {
    const auto child = item.Item(index);
    out.push_back(item.Name() + " > " + child->Name() + " | " + child->Text() + " | " + child->KeyboardShortcut() +
                  (child->AutoEnable() ? "" : " | not auto-enabled") + (child->Visible() ? "" : " | hidden"));
    Describe(*child, out);
  }
}

// What the window's native bar shows, as "menu > caption [key sequence]".
Strings DescribeNative(const QMenuBar& bar) {
  Strings out;
  for (const QAction* title : bar.actions()) {
    out.push_back(title->text().toStdString());
    if (title->menu() == nullptr) continue;
    for (const QAction* entry : title->menu()->actions()) {
      out.push_back(title->text().toStdString() + " > " +
                    (entry->isSeparator()
                         ? std::string("----")
                         : entry->text().toStdString() + " [" +
                               entry->shortcut().toString(QKeySequence::PortableText).toStdString() + "]"));
    }
  }
  return out;
}

using MainMenu = SettingsWindowTest;

TEST_F(MainMenu, OneSharedBarServesTheApplicationAndTheWindow) {
  const auto bar = ::MainMenuBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(::MainMenuBar(), bar);
  EXPECT_EQ(window_->MenuBar(), bar);
  EXPECT_EQ(::App()->MenuBar(), bar);
}

TEST_F(MainMenu, HoldsFileAndEditWithTheirEntriesCaptionsAndShortcuts) {
  Strings tree;
  tree.push_back(std::string("bar | ") + std::to_string(::MainMenuBar()->Count()) + " menus");
  Describe(*::MainMenuBar(), tree);
  EXPECT_EQ(tree, (Strings{
                      "bar | 2 menus",
                      " > FileMenu | &File | ",
                      "FileMenu > FileQuit | &Quit | Cmd+Q",
                      " > EditMenu | &Edit | ",
                      "EditMenu > EditUndo | &Undo | Cmd+Z",
                      "EditMenu > EditSeparator1 | - | ",
                      "EditMenu > EditCut | Cu&t | Cmd+X",
                      "EditMenu > EditCopy | &Copy | Cmd+C",
                      "EditMenu > EditPaste | &Paste | Cmd+V",
                      "EditMenu > EditClear | &Delete | ",
                      "EditMenu > EditSeparator2 | - | ",
                      "EditMenu > EditSelectAll | Select &All | Cmd+A",
                  }));

  const QMenuBar* native = fw::Window::Native(*window_).MenuBar();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(DescribeNative(*native), (Strings{
                                         "&File",
                                         "&File > &Quit [Ctrl+Q]",
                                         "&Edit",
                                         "&Edit > &Undo [Ctrl+Z]",
                                         "&Edit > ----",
                                         "&Edit > Cu&t [Ctrl+X]",
                                         "&Edit > &Copy [Ctrl+C]",
                                         "&Edit > &Paste [Ctrl+V]",
                                         "&Edit > &Delete []",
                                         "&Edit > ----",
                                         "&Edit > Select &All [Ctrl+A]",
                                     }));
}

// Each separator of the Edit menu as the window's menu draws it: one line
// across the whole row, every column alike, with no caption beside it,
// while the item keeps "-" as its text.
TEST_F(MainMenu, SeparatorsDrawOnlyTheirLine) {
  ShowAndActivate(*window_);
  QMenu* edit = nullptr;
  for (QAction* title : fw::Window::Native(*window_).MenuBar()->actions()) {
    if (title->text() == "&Edit") edit = title->menu();
  }
  ASSERT_NE(edit, nullptr);
  edit->adjustSize();
  const QImage drawn = edit->grab().toImage();

  int separators = 0;
  for (QAction* entry : edit->actions()) {
    if (!entry->isSeparator()) continue;
    ++separators;
    const QRect row = edit->actionGeometry(entry);
    // The menu's frame and the line's own margins stay out.
    const int left = row.left() + 8;
    const int right = row.right() - 8;
    ASSERT_LT(left, right);
    bool line = false;
    for (int y = row.top(); y <= row.bottom(); ++y) {
      if (drawn.pixel(left, y) != drawn.pixel(left, row.top())) line = true;
    }
    EXPECT_TRUE(line) << "separator " << separators << " draws no line";
    int differing_columns = 0;
    for (int x = left + 1; x <= right; ++x) {
      for (int y = row.top(); y <= row.bottom(); ++y) {
        if (drawn.pixel(x, y) != drawn.pixel(left, y)) {
          ++differing_columns;
          break;
        }
      }
    }
    EXPECT_EQ(differing_columns, 0) << "separator " << separators << " draws more than its line";
  }
  EXPECT_EQ(separators, 2);
  EXPECT_EQ(window_->EditSeparator1()->Text(), "-");
  EXPECT_EQ(window_->EditSeparator2()->Text(), "-");
}

struct AccessorRow {
  const char* name;
  std::function<std::shared_ptr<fw::MenuItem>(const WndMain&)> accessor;
};

TEST_F(MainMenu, TheWindowsAccessorsFindTheirItemsInItsBar) {
  const std::vector<AccessorRow> rows = {
      {"EditMenu", [](const WndMain& w) { return w.EditMenu(); }},
      {"EditSelectAll", [](const WndMain& w) { return w.EditSelectAll(); }},
      {"EditSeparator2", [](const WndMain& w) { return w.EditSeparator2(); }},
      {"EditClear", [](const WndMain& w) { return w.EditClear(); }},
      {"EditPaste", [](const WndMain& w) { return w.EditPaste(); }},
      {"EditCopy", [](const WndMain& w) { return w.EditCopy(); }},
      {"EditCut", [](const WndMain& w) { return w.EditCut(); }},
      {"EditSeparator1", [](const WndMain& w) { return w.EditSeparator1(); }},
      {"EditUndo", [](const WndMain& w) { return w.EditUndo(); }},
      {"FileMenu", [](const WndMain& w) { return w.FileMenu(); }},
      {"FileQuit", [](const WndMain& w) { return w.FileQuit(); }},
  };
  const auto bar = window_->MenuBar();
  for (const AccessorRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto item = row.accessor(*window_);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Name(), row.name);
    EXPECT_EQ(item, bar->_Lookup(row.name));
  }
  EXPECT_EQ(window_->EditUndo(), bar->Child("EditMenu")->Child("EditUndo"));
  EXPECT_TRUE(std::dynamic_pointer_cast<fw::QuitMenuItem>(bar->_Lookup("FileQuit")));
  EXPECT_EQ(window_->FileQuit(), bar->_Lookup("FileQuit"));

  window_->SetMenuBar(nullptr);
  EXPECT_THROW(window_->EditUndo(), fw::NilObjectException);
  EXPECT_THROW(window_->FileQuit(), fw::NilObjectException);
}

TEST_F(MainMenu, FileQuitEndsTheEventLoopWithoutSaving) {
  MarkPrefsFile();
  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    auto* width = NativeOf<QLineEdit>(*window_->TxtMaxWidth());
    width->setFocus();
    ClearByKeys(width);
    TypeText(width, "1234");
    QAction* quit_entry = MenuEntry(*window_, "&File", "&Quit");
    ASSERT_NE(quit_entry, nullptr);
    quit_entry->trigger();
  });
  EXPECT_TRUE(quit) << "File > Quit did not end the event loop";
  EXPECT_EQ(PrefsText(), kMarkedPrefsText);
  EXPECT_EQ(::App()->fWidthPixels, 800);
}

TEST_F(MainMenu, EditEntriesActOnTheFocusedFieldAndPassThroughTheAboutViewer) {
  ShowAndActivate(*window_);
  const auto choose = [&](const char* caption) {
    QAction* entry = MenuEntry(*window_, "&Edit", caption);
    ASSERT_NE(entry, nullptr) << caption;
    entry->trigger();
  };

  auto* width = NativeOf<QLineEdit>(*window_->TxtMaxWidth());
  width->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), width);
  choose("Select &All");
  EXPECT_EQ(width->selectedText().toStdString(), "800");
  choose("&Copy");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "800");

  auto* height = NativeOf<QLineEdit>(*window_->TxtMaxHeight());
  height->setFocus();
  choose("Select &All");
  choose("&Paste");
  EXPECT_EQ(window_->TxtMaxHeight()->Text(), "800");
  EXPECT_EQ(window_->TxtMaxWidth()->Text(), "800");

  // The viewer's own handlers decline, so the framework's Select All and
  // Copy act on the viewer's text.
  const auto viewer = window_->AboutHTMLViewer();
  const fw::RectControl::Native handlers(*viewer);
  const Strings names = handlers.MenuHandlerNames();
  for (const std::string& name : names) EXPECT_FALSE(handlers.RunMenuHandler(name)) << name;
  EXPECT_EQ(names, (Strings{"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"}));

  auto* page = NativeOf<QTextBrowser>(*viewer);
  page->setFocus();
  choose("Select &All");
  choose("&Copy");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().rfind("More info: ", 0), 0u)
      << QApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace ui
