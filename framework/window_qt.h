#pragma once

// The framework's own side of Window, for the framework's .cpp files and its
// tests.

#include <memory>
#include <string>
#include <vector>

#include "framework/window.h"

class QMenuBar;
class QWidget;

namespace fw {

class RectControl;

// What the window's controls, the menus and the tests reach of a window: its
// native widgets and the controls it holds. A view of the window, valid while
// the window lives.
class Window::Native {
 public:
  explicit Native(const Window& window) : window_(window) {}

  // The top-level widget, or nullptr before Constructor.
  QWidget* TopLevel() const;
  // The content area, parent of the controls' widgets; nullptr before
  // Constructor.
  QWidget* Content() const;
  // The menu bar shown above the content, or nullptr without one.
  QMenuBar* MenuBar() const;

  // The registered control whose native widget is or holds `widget`, or nil.
  std::shared_ptr<RectControl> ControlHolding(const QWidget* widget) const;
  // Chains Tab through the controls in the order of their TabIndex.
  void ReorderTabs() const;
  // The names the controls are registered under, in the order of their
  // first registration.
  std::vector<std::string> ControlNames() const;

 private:
  const Window& window_;
};

// The control that holds the keyboard focus in an open window, or nil.
std::shared_ptr<RectControl> FocusedControl();

}  // namespace fw
