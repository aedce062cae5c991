#pragma once

// The framework's own side of MenuItem, for the framework's .cpp files and its
// tests.

#include <QKeySequence>
#include <functional>
#include <string_view>

#include "framework/menu_item.h"

class QAction;
class QMenuBar;
class QWidget;

namespace fw {

// What windows and the tests reach of a menu item: its native action, and
// menu bars that show the tree under it. A view of the item, valid while the
// item lives.
class MenuItem::Native {
 public:
  explicit Native(const MenuItem& item) : item_(item) {}

  // The item's action, made on first use; one action serves every bar that
  // shows the item. Triggering it chooses the item.
  QAction* Action() const;
  // A new menu bar showing the tree under the item, inside `parent`
  // (nullptr: a bar of its own, the application's). It follows later changes
  // of the tree, and calls `rebuilt`, when given, after each one.
  QMenuBar* CreateBar(QWidget* parent, std::function<void()> rebuilt) const;

 private:
  const MenuItem& item_;
};

// The key sequence for a shortcut text such as "Cmd+Q"; empty for "".
QKeySequence KeySequenceFor(std::string_view shortcut);

}  // namespace fw
