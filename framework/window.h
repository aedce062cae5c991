#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/control.h"
#include "framework/object.h"
#include "framework/property_table.h"

namespace fw {

class MenuItem;

// A top-level window: an optional menu bar above a content area of Width x
// Height pixels that holds the controls. A window is made with
// std::make_shared and built by Constructor; from then on the framework holds
// it, and it stays alive without any other reference until it closes.
class Window : public Object, public PropertyOwner, public std::enable_shared_from_this<Window> {
 public:
  Window();
  ~Window() override;

  // The run-time class name by which _GetImplicitWindow finds the window,
  // e.g. "WndMain.WndMain"; "Window" unless overridden.
  virtual std::string ClassName() const;

  // Construction hook: runs first, while the window is being built.
  virtual void Layout() {}
  // Construction hook: runs after Layout, to make the controls.
  virtual void CreateControls() {}
  // Handler of the Open event, fired once when construction is done.
  virtual void Event_Open() {}
  // Handler of the Close event, fired once when the window closes.
  virtual void Event_Close() {}

  // Builds the native window, runs Layout and CreateControls, makes the
  // window its class's live window, fires Open, and shows the window when its
  // Visible property is still True. Raises ThreadAccessingUIException off the
  // main thread before building anything; an exception from a construction
  // hook leaves Constructor and the window does not become live.
  void Constructor();

  // Shows the window and brings it to the front. Raises
  // UnsupportedOperationException when the runtime has no display.
  void Show();
  // Closes the window as the user does: fires Close and ends its life as the
  // live window.
  void Close();
  // True while the window is shown.
  bool Visible() const;
  void SetVisible(bool visible);

  std::string Title() const;
  void SetTitle(const std::string& title);
  // The content area's size, without the menu bar.
  int32_t Width() const;
  void SetWidth(int32_t width);
  int32_t Height() const;
  void SetHeight(int32_t height);

  // The menu bar shown above the content, or nil.
  std::shared_ptr<MenuItem> MenuBar() const;
  // Shows the menu tree `bar` above the content; the same tree may be shown
  // by other windows and by the application at the same time. Nil removes it.
  void SetMenuBar(std::shared_ptr<MenuItem> bar);

  // A new, unconstructed control of class T that belongs to this window (any
  // thread). The window must be held by a shared_ptr.
  template <class T>
  std::shared_ptr<T> __New() {
    static_assert(std::is_base_of_v<Control, T>, "a window makes controls");
    auto control = std::make_shared<T>();
    control->window_ = weak_from_this();
    return control;
  }
  // Registers `control` under `name`, replacing a control of the same name.
  // Raises NilObjectException for a nil control.
  void _AddControl(const std::string& name, std::shared_ptr<Control> control);
  // The control registered under `name`, or nil (any thread).
  std::shared_ptr<Control> _ControlByName(const std::string& name) const;

  // Declares the window's properties: `Title`, the size and its limits, the
  // frame's buttons, the background colour, `Visible` and the properties the
  // framework only keeps (`Placement`, `Frame`, `Composite`, `FullScreen`,
  // `MenuBarVisible`, `LiveResize`, `FullScreenButton`, `MacProcId`).
  const PropertyTable& DeclaredProperties() const override;

  // The framework's own side of the window (window_qt.h): its native
  // widgets, and what its controls and the menus ask of it.
  class Native;

 private:
  void ApplyTitle();
  void ApplySizeLimits();
  void ApplyFrameButtons();
  void ApplyBackColor();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The live window of the class named `class_name` (see Window::ClassName):
// the earliest constructed window of that class that is still open, or nil.
std::shared_ptr<Window> _GetImplicitWindow(const std::string& class_name);

}  // namespace fw
