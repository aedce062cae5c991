#pragma once

// The framework's own side of RectControl, for the framework's .cpp files and
// its tests.

#include <QObject>
#include <QPalette>
#include <QWidget>
#include <string>
#include <vector>

#include "framework/rect_control.h"

namespace fw {

// What the control's class, the window and the menus reach of a control: its
// native widget and the handlers it keeps. A view of the control, valid while
// the control lives.
class RectControl::Native {
 public:
  explicit Native(const RectControl& control) : control_(control) {}

  // The window's content, where the native widget is built. Raises
  // NilObjectException when the window has gone or has not been built.
  QWidget* ContentParent() const;
  // Makes `widget`, just built inside ContentParent(), the native widget, and
  // gives it back.
  template <class W>
  W* Adopt(W* widget) const {
    AdoptWidget(widget);
    return widget;
  }
  // The native widget, or nullptr before Constructor.
  QWidget* Widget() const;
  // The native widget as W, or nullptr before Constructor.
  template <class W>
  W* As() const {
    return static_cast<W*>(Widget());
  }
  // The native widget; raises NilObjectException before Constructor.
  QWidget* Built() const;
  // The context of every connection to the native widget: connections end
  // when the control goes, even while its widget waits to be deleted.
  QObject* Receiver() const;

  // True when the native widget is `widget` or holds it.
  bool Holds(const QWidget* widget) const;
  // True when the control is built and the focus can reach it, by Tab or by
  // a click; a label never takes it.
  bool TakesFocus() const;
  // Makes Tab move the focus from `previous` to this control.
  void FollowInTabOrder(const RectControl& previous) const;
  // Moves or stretches the control, as its lock flags say, for content of
  // `width` x `height`.
  void Anchor(int width, int height) const;

  // Runs the handler the control registered for the menu item named
  // `item_name`; false when there is none or it returns false.
  bool RunMenuHandler(const std::string& item_name) const;
  // The names of the menu items the control has a handler for, in order.
  std::vector<std::string> MenuHandlerNames() const;
  // Forgets the menu handlers. They may hold the control itself; its window
  // drops them as it goes, so that the control goes with it.
  void DropMenuHandlers() const;

 private:
  void AdoptWidget(QWidget* widget) const;

  const RectControl& control_;
};

// Sets the font that `owner` keeps (`TextFont`, `Bold`, `Italic`,
// `Underline`) on `widget`.
void ApplyFont(QWidget* widget, const PropertyOwner& owner);
// Sets the colour `owner` keeps under `property` as `role` of `widget`.
void ApplyColor(QWidget* widget, const PropertyOwner& owner, const char* property, QPalette::ColorRole role);

}  // namespace fw
