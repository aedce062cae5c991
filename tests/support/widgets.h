#pragma once

// Reaching a control's native widget, pressing keys on it and clicking it,
// as the keyboard and the mouse do, for tests that drive real windows
// off-screen.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "framework/rect_control.h"
#include "framework/rect_control_qt.h"

namespace testing_support {

// The native widget of `control`, as W (nullptr when it is of another class).
template <class W>
W* NativeOf(const fw::RectControl& control) {
  return qobject_cast<W*>(fw::RectControl::Native(control).Widget());
}

// Sends a key press and its release to `target`, or to the widget with the
// focus when it is nullptr; an ignored key travels up to the window.
inline void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  QWidget* receiver = target != nullptr ? target : QApplication::focusWidget();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(receiver, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(receiver, &release);
}

// Clicks `target` at `at`, in its own coordinates, as the mouse does: the
// click gives it the focus, then presses and releases the left button there.
inline void ClickAt(QWidget* target, const QPoint& at) {
  target->setFocus(Qt::MouseFocusReason);
  const QPointF global = target->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

}  // namespace testing_support
