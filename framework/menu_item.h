#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/delegate.h"
#include "framework/object.h"

namespace fw {

// An item of a menu tree: a menu bar's menus, their entries and submenus.
//
// `Text` "-" makes a separator, and "&" marks the mnemonic. KeyboardShortcut
// takes texts such as "Cmd+Q": "Cmd" is the platform's command key (Ctrl on
// Linux and Windows, Command on macOS), "Ctrl" the Control key, "Option" or
// "Alt" the Alt key, "Shift" the Shift key; the empty text sets none.
//
// When the user chooses an entry, its Action handlers run first; if none
// returns True, the handler that the focused control registered under the
// entry's Name (RectControl::_AddMenuHandler) runs; if there is none or it
// returns false, the framework's own handling applies: the entries named
// EditUndo, EditCut, EditCopy, EditPaste, EditClear and EditSelectAll act on
// the focused text field, and a QuitMenuItem quits.
class MenuItem : public Object, public std::enable_shared_from_this<MenuItem> {
 public:
  MenuItem();
  ~MenuItem() override;

  // Readies a new item (main thread only). An item whose class replaces
  // Constructor need not call this one.
  virtual void Constructor();

  // Appends `item` as the last child. Raises NilObjectException for nil.
  void Append(std::shared_ptr<MenuItem> item);
  // The direct child named `name`, or nil.
  std::shared_ptr<MenuItem> Child(const std::string& name) const;
  // The item named `name` anywhere below this one, depth first, or nil.
  std::shared_ptr<MenuItem> _Lookup(const std::string& name) const;
  // The number of direct children.
  int32_t Count() const;
  // The child at `index` (from 0). Raises OutOfBoundsException outside
  // 0 to Count() - 1.
  std::shared_ptr<MenuItem> Item(int32_t index) const;

  std::string Name() const;
  void SetName(const std::string& name);
  std::string Text() const;
  void SetText(const std::string& text);
  std::string KeyboardShortcut() const;
  void SetKeyboardShortcut(const std::string& shortcut);
  // True lets the framework enable the item; False leaves it disabled.
  bool AutoEnable() const;
  void SetAutoEnable(bool auto_enable);
  bool Visible() const;
  void SetVisible(bool visible);

  // Fired with the item when the user chooses it; True means handled.
  Event<bool(std::shared_ptr<MenuItem>)>& Action();

  // The framework's own side of the item (menu_item_qt.h): its native
  // action, and the menu bars that show its tree.
  class Native;

 protected:
  // The framework's own handling of a choice that no handler took; gives
  // true when it acted.
  virtual bool DefaultAction();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Event<bool(std::shared_ptr<MenuItem>)> action_;
};

// The root of a menu tree shown as a menu bar.
class MenuBar : public MenuItem {};

// An entry that quits the application (Quit with 0) when chosen.
class QuitMenuItem : public MenuItem {
 protected:
  bool DefaultAction() override;
};

// Installs `bar` as the application's menu bar (main thread only). Where the
// desktop has a global menu bar (macOS) it shows there; elsewhere each window
// shows the bar it is given. Nil removes it.
void _InstallApplicationMenuBar(const std::shared_ptr<MenuItem>& bar);

}  // namespace fw
