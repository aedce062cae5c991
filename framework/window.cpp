#include "framework/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "framework/exceptions.h"
#include "framework/menu_item.h"
#include "framework/menu_item_qt.h"
#include "framework/push_button.h"
#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/set_properties.h"
#include "framework/window_qt.h"

namespace fw {

struct Window::Impl {
  class TopLevel;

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
  QPointer<TopLevel> top;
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

// The top-level widget: the menu bar, when there is one, above the content.
// It reports to its Window until the Window goes away.
class Window::Impl::TopLevel : public QWidget {
 public:
  explicit TopLevel(Impl* owner) : owner_(owner) {}
  // Stops all reports; the Window is going away.
  void Detach() { owner_ = nullptr; }
  // Keeps the content's size when the menu bar's height changes.
  void BarRebuilt();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Impl* owner_;
};

namespace {

// The framework holds every open window. The list is never destroyed: a
// window still open at exit must not be torn down after the application
// object, which takes the native windows with it.
std::vector<std::shared_ptr<Window>>& OpenWindows() {
  static auto* windows = new std::vector<std::shared_ptr<Window>>();
  return *windows;
}

void Forget(const Window& window) {
  auto& windows = OpenWindows();
  windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const auto& open) { return open.get() == &window; }),
                windows.end());
}

// A limit of the content plus the bar above it, as a side Qt accepts.
int Side(int64_t content_limit, int bar_height) {
  return static_cast<int>(std::clamp<int64_t>(content_limit + bar_height, 0, QWIDGETSIZE_MAX));
}

}  // namespace

void Window::Impl::TopLevel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (owner_ != nullptr) owner_->PlaceChildren();
}

void Window::Impl::TopLevel::BarRebuilt() {
  if (owner_ != nullptr) owner_->Fit(owner_->width, owner_->height);
}

void Window::Impl::TopLevel::closeEvent(QCloseEvent* event) {
  event->accept();
  // HandleClose may end the Window's life; this widget lives on until the
  // event loop deletes it.
  if (owner_ != nullptr) owner_->HandleClose();
}

void Window::Impl::TopLevel::keyPressEvent(QKeyEvent* event) {
  if (owner_ != nullptr && owner_->PressButtonForKey(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

Window::Impl::~Impl() {
  // A control's menu handlers may hold the control itself; dropping them
  // lets the control go with the window.
  for (auto& [name, control] : controls) {
    if (auto rect = std::dynamic_pointer_cast<RectControl>(control)) {
      RectControl::Native(*rect).DropMenuHandlers();
    }
  }
  if (top) {
    top->Detach();
    top->hide();
    // The window may go away inside one of its widget's own event handlers.
    top->deleteLater();
  }
}

void Window::Impl::Build() {
  top = new TopLevel(this);
  top->setObjectName(QString::fromStdString(self.ClassName()));
  content = new QWidget(top);
  content->setObjectName(QStringLiteral("content"));
  self.DeclaredProperties().ForEach([this](const PropertyDeclaration& declaration) {
    if (declaration.apply) declaration.apply(self);
  });
  InstallMenuBar();
  Fit(width, height);
}

int Window::Impl::BarHeight() const { return bar ? bar->sizeHint().height() : 0; }

void Window::Impl::Fit(int content_width, int content_height) {
  width = content_width;
  height = content_height;
  if (!top) return;
  const int bar_height = BarHeight();
  const QSize size(content_width, content_height + bar_height);
  if (self.Stored<bool>("Resizeable")) {
    top->setMinimumSize(Side(self.Stored<int32_t>("MinWidth"), 0), Side(self.Stored<int32_t>("MinHeight"), bar_height));
    top->setMaximumSize(Side(self.Stored<int32_t>("MaxWidth"), 0), Side(self.Stored<int32_t>("MaxHeight"), bar_height));
    top->resize(size);
  } else {
    top->setFixedSize(size);
  }
  PlaceChildren();
}

void Window::Impl::PlaceChildren() {
  if (!top || !content) return;
  const int bar_height = BarHeight();
  if (bar) bar->setGeometry(0, 0, top->width(), bar_height);
  content->setGeometry(0, bar_height, top->width(), std::max(0, top->height() - bar_height));
  width = content->width();
  height = content->height();
  for (auto& [name, control] : controls) {
    if (auto rect = std::dynamic_pointer_cast<RectControl>(control)) {
      RectControl::Native(*rect).Anchor(width, height);
    }
  }
}

void Window::Impl::InstallMenuBar() {
  if (!top) return;
  if (bar) {
    bar->hide();
    bar->deleteLater();
    bar = nullptr;
  }
  if (menu_bar) {
    // The bar may outlive this window for a moment; it reports through the
    // widget, which knows when the window has gone.
    bar = MenuItem::Native(*menu_bar).CreateBar(top, [widget = top] {
      if (widget) widget->BarRebuilt();
    });
    bar->show();
  }
  Fit(width, height);
}

void Window::Impl::ReorderTabs() {
  std::vector<RectControl*> chain;
  for (auto& [name, control] : controls) {
    auto* rect = dynamic_cast<RectControl*>(control.get());
    // Qt drops a link of the chain when either end takes no focus, so a label
    // between two fields would cut the chain: only focusable controls go in.
    if (rect != nullptr && RectControl::Native(*rect).TakesFocus()) chain.push_back(rect);
  }
  std::stable_sort(chain.begin(), chain.end(),
                   [](RectControl* a, RectControl* b) { return a->TabIndex() < b->TabIndex(); });
  for (size_t i = 1; i < chain.size(); ++i) {
    RectControl::Native(*chain[i]).FollowInTabOrder(*chain[i - 1]);
  }
}

void Window::Impl::HandleClose() {
  if (closed) return;
  closed = true;
  // Keeps the window alive to the end of this call even when the framework's
  // was the last reference.
  const std::shared_ptr<Window> keep = self.weak_from_this().lock();
  RuntimeDispatchEvent([this] { self.Event_Close(); }, self.ClassName() + ".Close");
  Forget(self);
}

bool Window::Impl::PressButtonForKey(int key, Qt::KeyboardModifiers modifiers) {
  if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const bool confirm = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool dismiss = key == Qt::Key_Escape;
  if (!confirm && !dismiss) return false;
  // As in a dialog: Return presses the button that has the focus, and the
  // default button only when no button has it.
  if (confirm) {
    const auto focused = std::dynamic_pointer_cast<PushButton>(ControlHolding(QApplication::focusWidget()));
    if (focused) {
      focused->Push();
      return true;
    }
  }
  for (auto& [name, control] : controls) {
    auto button = std::dynamic_pointer_cast<PushButton>(control);
    const QWidget* widget = button ? RectControl::Native(*button).Widget() : nullptr;
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) continue;
    if ((confirm && button->Default()) || (dismiss && button->Cancel())) {
      button->Push();
      return true;
    }
  }
  return false;
}

std::shared_ptr<RectControl> Window::Impl::ControlHolding(const QWidget* widget) const {
  if (widget == nullptr) return nullptr;
  for (auto& [name, control] : controls) {
    auto rect = std::dynamic_pointer_cast<RectControl>(control);
    if (rect && RectControl::Native(*rect).Holds(widget)) return rect;
  }
  return nullptr;
}

QWidget* Window::Native::TopLevel() const { return window_.impl_->top; }

QWidget* Window::Native::Content() const { return window_.impl_->content; }

QMenuBar* Window::Native::MenuBar() const { return window_.impl_->bar; }

std::shared_ptr<RectControl> Window::Native::ControlHolding(const QWidget* widget) const {
  return window_.impl_->ControlHolding(widget);
}

void Window::Native::ReorderTabs() const { window_.impl_->ReorderTabs(); }

std::vector<std::string> Window::Native::ControlNames() const {
  std::vector<std::string> names;
  for (const auto& [name, control] : window_.impl_->controls) names.push_back(name);
  return names;
}

std::shared_ptr<RectControl> FocusedControl() {
  const QWidget* focus = QApplication::focusWidget();
  for (const auto& window : OpenWindows()) {
    if (auto control = Window::Native(*window).ControlHolding(focus)) return control;
  }
  return nullptr;
}

Window::Window() : impl_(std::make_unique<Impl>(*this)) {}

Window::~Window() = default;

std::string Window::ClassName() const { return "Window"; }

void Window::Constructor() {
  RuntimeCheckMainThread();
  if (impl_->top) return;
  const std::shared_ptr<Window> self = weak_from_this().lock();
  if (!self) throw NilObjectException("A window must be made with std::make_shared to be built");
  impl_->Build();
  impl_->constructing = true;
  try {
    Layout();
    CreateControls();
  } catch (...) {
    impl_->constructing = false;
    impl_->top->hide();
    throw;
  }
  impl_->constructing = false;
  // Live before Open, so that the Open handler finds this window and does
  // not make a second one.
  OpenWindows().push_back(self);
  RuntimeDispatchEvent([this] { Event_Open(); }, ClassName() + ".Open");
  if (impl_->wants_visible && !impl_->closed) Show();
}

void Window::Show() {
  RuntimeCheckMainThread();
  if (!impl_->top || impl_->constructing) {
    impl_->wants_visible = true;
    return;
  }
  if (impl_->closed) return;
  if (!RuntimeHasDisplay()) {
    throw UnsupportedOperationException("There is no display to show the window \"" + Stored<std::string>("Title") +
                                        "\" on");
  }
  // A window being shown comes up in front; one already shown is brought
  // there.
  const bool shown = impl_->top->isVisible();
  impl_->top->show();
  if (shown) impl_->top->raise();
  impl_->top->activateWindow();
}

void Window::Close() {
  RuntimeCheckMainThread();
  if (impl_->top && !impl_->closed) impl_->top->close();
}

bool Window::Visible() const {
  RuntimeCheckMainThread();
  if (!impl_->top || impl_->constructing) return impl_->wants_visible;
  return impl_->top->isVisible();
}

void Window::SetVisible(bool visible) {
  RuntimeCheckMainThread();
  if (!impl_->top || impl_->constructing) {
    impl_->wants_visible = visible;
  } else if (visible) {
    Show();
  } else {
    impl_->top->hide();
  }
}

std::string Window::Title() const {
  RuntimeCheckMainThread();
  return Stored<std::string>("Title");
}

void Window::SetTitle(const std::string& title) { SetProperty(*this, "Title", title); }

int32_t Window::Width() const {
  RuntimeCheckMainThread();
  return impl_->width;
}

void Window::SetWidth(int32_t width) {
  RuntimeCheckMainThread();
  impl_->Fit(width, impl_->height);
}

int32_t Window::Height() const {
  RuntimeCheckMainThread();
  return impl_->height;
}

void Window::SetHeight(int32_t height) {
  RuntimeCheckMainThread();
  impl_->Fit(impl_->width, height);
}

std::shared_ptr<MenuItem> Window::MenuBar() const {
  RuntimeCheckMainThread();
  return impl_->menu_bar;
}

void Window::SetMenuBar(std::shared_ptr<MenuItem> bar) {
  RuntimeCheckMainThread();
  impl_->menu_bar = std::move(bar);
  impl_->InstallMenuBar();
}

void Window::_AddControl(const std::string& name, std::shared_ptr<Control> control) {
  RuntimeCheckMainThread();
  if (!control) throw NilObjectException("A nil control cannot be added to a window");
  auto& controls = impl_->controls;
  auto same = std::find_if(controls.begin(), controls.end(), [&](const auto& entry) { return entry.first == name; });
  if (same != controls.end()) {
    same->second = std::move(control);
  } else {
    controls.emplace_back(name, std::move(control));
  }
  impl_->ReorderTabs();
}

std::shared_ptr<Control> Window::_ControlByName(const std::string& name) const {
  for (const auto& [registered, control] : impl_->controls) {
    if (registered == name) return control;
  }
  return nullptr;
}

void Window::ApplyTitle() {
  if (impl_->top) impl_->top->setWindowTitle(QString::fromStdString(Stored<std::string>("Title")));
}

void Window::ApplySizeLimits() { impl_->Fit(impl_->width, impl_->height); }

void Window::ApplyFrameButtons() {
  if (!impl_->top) return;
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (Stored<bool>("CloseButton")) flags |= Qt::WindowCloseButtonHint;
  if (Stored<bool>("MinimizeButton")) flags |= Qt::WindowMinimizeButtonHint;
  if (Stored<bool>("MaximizeButton")) flags |= Qt::WindowMaximizeButtonHint;
  if (impl_->top->windowFlags() == flags) return;
  // New flags hide a shown window.
  const bool shown = impl_->top->isVisible();
  impl_->top->setWindowFlags(flags);
  if (shown) impl_->top->show();
}

void Window::ApplyBackColor() {
  if (!impl_->content) return;
  const bool own_colour = Stored<bool>("HasBackColor");
  QPalette palette = impl_->content->parentWidget()->palette();
  if (own_colour) {
    const Color colour = Stored<Color>("BackColor");
    palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
  }
  impl_->content->setPalette(palette);
  impl_->content->setAutoFillBackground(own_colour);
}

const PropertyTable& Window::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(nullptr, {
                                                Kept("Placement", int32_t{0}),
                                                Bound("Width", int32_t{600}, &Window::Width, &Window::SetWidth),
                                                Bound("Height", int32_t{400}, &Window::Height, &Window::SetHeight),
                                                Applied("MinWidth", int32_t{64}, &Window::ApplySizeLimits),
                                                Applied("MinHeight", int32_t{64}, &Window::ApplySizeLimits),
                                                Applied("MaxWidth", int32_t{32000}, &Window::ApplySizeLimits),
                                                Applied("MaxHeight", int32_t{32000}, &Window::ApplySizeLimits),
                                                Kept("Frame", int32_t{0}),
                                                Kept("Composite", false),
                                                Applied("HasBackColor", false, &Window::ApplyBackColor),
                                                Applied("BackColor", Color{255, 255, 255}, &Window::ApplyBackColor),
                                                Applied("Title", std::string("Untitled"), &Window::ApplyTitle),
                                                Bound("Visible", true, &Window::Visible, &Window::SetVisible),
                                                Kept("FullScreen", false),
                                                Kept("MenuBarVisible", true),
                                                Applied("CloseButton", true, &Window::ApplyFrameButtons),
                                                Applied("Resizeable", true, &Window::ApplySizeLimits),
                                                Kept("LiveResize", true),
                                                Applied("MaximizeButton", true, &Window::ApplyFrameButtons),
                                                Applied("MinimizeButton", true, &Window::ApplyFrameButtons),
                                                Kept("FullScreenButton", false),
                                                Kept("MacProcId", int32_t{0}),
                                            });
  return table;
}

std::shared_ptr<Window> _GetImplicitWindow(const std::string& class_name) {
  RuntimeCheckMainThread();
  for (const auto& window : OpenWindows()) {
    if (window->ClassName() == class_name) return window;
  }
  return nullptr;
}

}  // namespace fw
