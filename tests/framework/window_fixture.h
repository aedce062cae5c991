#pragma once

// A small window class for the window layer's tests, built in Qt's offscreen
// platform, and helpers to reach its native widgets.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/html_viewer.h"
#include "framework/push_button.h"
#include "framework/rect_control.h"
#include "framework/rect_control_qt.h"
#include "framework/window.h"
#include "framework/window_qt.h"
#include "tests/support/widgets.h"

namespace fw::testing {

// Records its events in order; `make_controls` runs as its CreateControls.
class TestWindow : public Window {
 public:
  std::string ClassName() const override { return "TestWindow.TestWindow"; }
  void Layout() override {
    calls.push_back("Layout");
    if (layout) layout(*this);
  }
  void CreateControls() override {
    calls.push_back("CreateControls");
    if (make_controls) make_controls(*this);
  }
  void Event_Open() override { calls.push_back("Open"); }
  void Event_Close() override { calls.push_back("Close"); }

  // A handler for PushButton.Action: records the button's name.
  void ButtonAction(std::shared_ptr<PushButton> button);
  // A handler for HTMLViewer.CancelLoad: records the address and answers
  // with the next of `cancel_answers` (False once they run out).
  bool ViewerCancelLoad(std::shared_ptr<HTMLViewer> viewer, std::string address);

  std::vector<std::string> calls;
  std::vector<std::string> load_addresses;
  std::vector<bool> cancel_answers;
  std::function<void(TestWindow&)> layout;
  std::function<void(TestWindow&)> make_controls;
};

inline void TestWindow::ButtonAction(std::shared_ptr<PushButton> button) {
  calls.push_back("Action " + button->Name());
}

inline bool TestWindow::ViewerCancelLoad(std::shared_ptr<HTMLViewer> viewer, std::string address) {
  (void)viewer;
  load_addresses.push_back(address);
  const size_t asked = load_addresses.size() - 1;
  return asked < cancel_answers.size() && cancel_answers[asked];
}

// A window built as the program builds one; closed when the holder goes, so
// that no test leaves a live window behind.
class OpenTestWindow {
 public:
  explicit OpenTestWindow(std::function<void(TestWindow&)> make_controls = {},
                          std::function<void(TestWindow&)> layout = {})
      : window_(std::make_shared<TestWindow>()) {
    window_->make_controls = std::move(make_controls);
    window_->layout = std::move(layout);
    window_->Constructor();
  }
  ~OpenTestWindow() {
    if (window_) window_->Close();
  }
  OpenTestWindow(const OpenTestWindow&) = delete;
  OpenTestWindow& operator=(const OpenTestWindow&) = delete;

  TestWindow& operator*() const { return *window_; }
  TestWindow* operator->() const { return window_.get(); }
  const std::shared_ptr<TestWindow>& get() const { return window_; }

  // The native top-level window and its content area.
  QWidget* Native() const { return Window::Native(*window_).TopLevel(); }
  QWidget* Content() const { return Window::Native(*window_).Content(); }
  // Shows the window and makes it the active one, so that it has the focus.
  void Activate() const {
    if (!window_->Visible()) window_->Show();
    QApplication::setActiveWindow(Native());
    QApplication::processEvents();
  }

 private:
  std::shared_ptr<TestWindow> window_;
};

// Makes, constructs and registers a control of class T named `name` at the
// given place, as the program's window code does.
template <class T>
std::shared_ptr<T> AddControl(Window& window, const std::string& name, int left, int top, int width, int height) {
  auto control = window.__New<T>();
  control->Constructor();
  window._AddControl(name, control);
  control->SetName(name);
  control->SetLeft(left);
  control->SetTop(top);
  control->SetWidth(width);
  control->SetHeight(height);
  return control;
}

using testing_support::NativeOf;
using testing_support::PressKey;

}  // namespace fw::testing
