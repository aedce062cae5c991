#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/control.h"

namespace fw {

// A control that occupies a rectangle of its window's content, in pixels
// from the content's top left corner.
//
// The lock flags anchor the control when the window changes size: locked to
// both the left and the right edge it stretches with the width; locked to the
// right edge only it moves with it; otherwise it keeps its place. The same
// holds for the top and bottom edges. Tab moves the focus through the
// window's controls in the order of their TabIndex.
class RectControl : public Control {
 public:
  ~RectControl() override;

  // Builds the native control inside its window (main thread only). Raises
  // NilObjectException when the window has gone or has not been built.
  void Constructor();

  int32_t Left() const;
  void SetLeft(int32_t left);
  int32_t Top() const;
  void SetTop(int32_t top);
  int32_t Width() const;
  void SetWidth(int32_t width);
  int32_t Height() const;
  void SetHeight(int32_t height);

  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  int32_t TabIndex() const;
  void SetTabIndex(int32_t index);

  // Registers `handler` for the menu item named `item_name`: when that item
  // is chosen while this control has the focus, the handler runs first, and
  // the framework's own handling follows only when it returns false. A later
  // handler for the same name replaces the earlier one.
  void _AddMenuHandler(const std::string& item_name, std::function<bool()> handler);

  // Declares the geometry, the lock flags, `TabIndex`, `TabStop`, `Visible`,
  // `Enabled`, `AutoDeactivate`, `HelpTag` and `InitialParent`.
  const PropertyTable& DeclaredProperties() const override;

  // The framework's own side of the control (rect_control_qt.h): its native
  // widget, and what the window and the menus ask of it.
  class Native;

 protected:
  RectControl();
  // Builds the native control, a child of the window's content; Constructor
  // calls it once, then brings the control up to date with its properties.
  virtual void CreateNative() = 0;

 private:
  void NameChanged() override;
  void ApplyLocks();
  void ApplyTabStop();
  void ApplyHelpTag();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
