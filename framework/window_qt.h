#pragma once

// The native side of Window, for the framework's .cpp files and its tests.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/window.h"

class QMenuBar;

namespace fw {

class RectControl;

// The top-level widget: the menu bar, when there is one, above the content.
// It reports to its Window until the Window goes away.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(Window::Impl* owner);
  // Stops all reports; the Window is going away.
  void Detach() { owner_ = nullptr; }
  // Keeps the content's size when the menu bar's height changes.
  void BarRebuilt();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Window::Impl* owner_;
};

struct Window::Impl {
  explicit Impl(Window& owner) : self(owner) {}
  ~Impl();

  // Builds the native window hidden, with the kept properties applied.
  void Build();
  // The menu bar's height, 0 without one.
  int BarHeight() const;
  // Gives the content `width` x `height`, within the limits the properties set.
  void Fit(int width, int height);
  // Lays out the bar and the content after the top-level changed size, and
  // moves the controls as their locks say.
  void PlaceChildren();
  // Shows the menu tree `menu_bar` above the content, replacing the old bar.
  void InstallMenuBar();
  // Chains Tab through the controls in the order of their TabIndex.
  void ReorderTabs();
  void HandleClose();
  // Clicks the focused push button, else the Default button, for Return or
  // Enter, and the Cancel button for Escape; true when a button took the key.
  bool PressButtonForKey(int key, Qt::KeyboardModifiers modifiers);
  // The registered control whose native widget is or holds `widget`.
  std::shared_ptr<RectControl> ControlHolding(const QWidget* widget) const;

  Window& self;
  QPointer<WindowWidget> top;
  QPointer<QWidget> content;
  QPointer<QMenuBar> bar;
  std::shared_ptr<MenuItem> menu_bar;
  std::vector<std::pair<std::string, std::shared_ptr<Control>>> controls;
  // The content's size; the properties' values until the native window exists.
  int32_t width = 600;
  int32_t height = 400;
  bool constructing = false;
  bool wants_visible = true;
  bool closed = false;
};

// The control that holds the keyboard focus in an open window, or nil.
std::shared_ptr<RectControl> FocusedControl();

}  // namespace fw
