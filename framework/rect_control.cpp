#include "framework/rect_control.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "framework/exceptions.h"
#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/window.h"
#include "framework/window_qt.h"

namespace fw {

struct RectControl::Impl {
  explicit Impl(RectControl& owner) : self(owner) {}
  ~Impl();

  // Remembers the distances to the right and bottom edges of the content,
  // which the locks keep when the window changes size.
  void RememberEdges();
  // Moves or stretches the control for content of `width` x `height`.
  void Anchor(int width, int height);
  // Puts the native control where the geometry says.
  void Place();

  RectControl& self;
  QPointer<QWidget> widget;
  std::unique_ptr<QObject> receiver;
  Qt::FocusPolicy natural_focus = Qt::NoFocus;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t right_gap = 0;
  int32_t bottom_gap = 0;
  int32_t tab_index = 0;
  bool visible = true;
  bool enabled = true;
  std::map<std::string, std::function<bool()>> menu_handlers;
};

RectControl::Impl::~Impl() {
  if (widget) {
    widget->hide();
    // The control may go away inside one of its widget's own signals.
    widget->deleteLater();
  }
}

void RectControl::Impl::RememberEdges() {
  const std::shared_ptr<Window> window = self.ParentWindow();
  if (!window) return;
  right_gap = window->Width() - (left + width);
  bottom_gap = window->Height() - (top + height);
}

// The gaps, not the sizes, are what the locks keep: a window made smaller
// than a control and then larger again gives the control its size back.
void RectControl::Impl::Anchor(int content_width, int content_height) {
  const bool lock_left = self.Stored<bool>("LockLeft");
  const bool lock_right = self.Stored<bool>("LockRight");
  const bool lock_top = self.Stored<bool>("LockTop");
  const bool lock_bottom = self.Stored<bool>("LockBottom");
  if (lock_left && lock_right) {
    width = std::max(0, content_width - left - right_gap);
  } else if (lock_right) {
    left = content_width - right_gap - width;
  }
  if (lock_top && lock_bottom) {
    height = std::max(0, content_height - top - bottom_gap);
  } else if (lock_bottom) {
    top = content_height - bottom_gap - height;
  }
  Place();
}

void RectControl::Impl::Place() {
  if (widget) widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

QWidget* RectControl::Native::ContentParent() const {
  const std::shared_ptr<Window> window = control_.ParentWindow();
  if (!window) throw NilObjectException("The control's window no longer exists");
  QWidget* content = Window::Native(*window).Content();
  if (content == nullptr) throw NilObjectException("The control's window has not been built");
  return content;
}

void RectControl::Native::AdoptWidget(QWidget* widget) const {
  Impl& impl = *control_.impl_;
  impl.widget = widget;
  impl.receiver = std::make_unique<QObject>();
  impl.natural_focus = widget->focusPolicy();
}

QWidget* RectControl::Native::Widget() const { return control_.impl_->widget; }

QWidget* RectControl::Native::Built() const {
  QWidget* widget = Widget();
  if (widget == nullptr) throw NilObjectException("The control has not been constructed");
  return widget;
}

QObject* RectControl::Native::Receiver() const { return control_.impl_->receiver.get(); }

bool RectControl::Native::Holds(const QWidget* widget) const {
  const QWidget* native = Widget();
  return widget != nullptr && native != nullptr && (native == widget || native->isAncestorOf(widget));
}

bool RectControl::Native::TakesFocus() const {
  const QWidget* native = Widget();
  return native != nullptr && native->focusPolicy() != Qt::NoFocus;
}

void RectControl::Native::FollowInTabOrder(const RectControl& previous) const {
  QWidget::setTabOrder(Native(previous).Widget(), Widget());
}

void RectControl::Native::Anchor(int width, int height) const { control_.impl_->Anchor(width, height); }

bool RectControl::Native::RunMenuHandler(const std::string& item_name) const {
  const auto& handlers = control_.impl_->menu_handlers;
  const auto handler = handlers.find(item_name);
  if (handler == handlers.end()) return false;
  // A copy: the handler may replace itself.
  const std::function<bool()> run = handler->second;
  return run();
}

std::vector<std::string> RectControl::Native::MenuHandlerNames() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : control_.impl_->menu_handlers) names.push_back(name);
  return names;
}

void RectControl::Native::DropMenuHandlers() const { control_.impl_->menu_handlers.clear(); }

void ApplyFont(QWidget* widget, const PropertyOwner& owner) {
  const std::string family = owner.Stored<std::string>("TextFont");
  QFont font = QApplication::font(widget);
  if (!family.empty() && family != "System") font.setFamily(QString::fromStdString(family));
  font.setBold(owner.Stored<bool>("Bold"));
  font.setItalic(owner.Stored<bool>("Italic"));
  font.setUnderline(owner.Stored<bool>("Underline"));
  widget->setFont(font);
}

void ApplyColor(QWidget* widget, const PropertyOwner& owner, const char* property, QPalette::ColorRole role) {
  const Color colour = owner.Stored<Color>(property);
  QPalette palette = widget->palette();
  palette.setColor(role, QColor(colour.red, colour.green, colour.blue));
  widget->setPalette(palette);
}

RectControl::RectControl() : impl_(std::make_unique<Impl>(*this)) {}

RectControl::~RectControl() = default;

void RectControl::Constructor() {
  RuntimeCheckMainThread();
  if (impl_->widget) return;
  Native(*this).ContentParent();
  CreateNative();
  DeclaredProperties().ForEach([this](const PropertyDeclaration& declaration) {
    if (declaration.apply) declaration.apply(*this);
  });
  impl_->widget->setEnabled(impl_->enabled);
  impl_->widget->setVisible(impl_->visible);
  impl_->RememberEdges();
  impl_->Place();
}

int32_t RectControl::Left() const {
  RuntimeCheckMainThread();
  return impl_->left;
}

void RectControl::SetLeft(int32_t left) {
  RuntimeCheckMainThread();
  impl_->left = left;
  impl_->RememberEdges();
  impl_->Place();
}

int32_t RectControl::Top() const {
  RuntimeCheckMainThread();
  return impl_->top;
}

void RectControl::SetTop(int32_t top) {
  RuntimeCheckMainThread();
  impl_->top = top;
  impl_->RememberEdges();
  impl_->Place();
}

int32_t RectControl::Width() const {
  RuntimeCheckMainThread();
  return impl_->width;
}

void RectControl::SetWidth(int32_t width) {
  RuntimeCheckMainThread();
  impl_->width = width;
  impl_->RememberEdges();
  impl_->Place();
}

int32_t RectControl::Height() const {
  RuntimeCheckMainThread();
  return impl_->height;
}

void RectControl::SetHeight(int32_t height) {
  RuntimeCheckMainThread();
  impl_->height = height;
  impl_->RememberEdges();
  impl_->Place();
}

bool RectControl::Visible() const {
  RuntimeCheckMainThread();
  return impl_->visible;
}

void RectControl::SetVisible(bool visible) {
  RuntimeCheckMainThread();
  impl_->visible = visible;
  if (impl_->widget) impl_->widget->setVisible(visible);
}

bool RectControl::Enabled() const {
  RuntimeCheckMainThread();
  return impl_->enabled;
}

void RectControl::SetEnabled(bool enabled) {
  RuntimeCheckMainThread();
  impl_->enabled = enabled;
  if (impl_->widget) impl_->widget->setEnabled(enabled);
}

int32_t RectControl::TabIndex() const {
  RuntimeCheckMainThread();
  return impl_->tab_index;
}

void RectControl::SetTabIndex(int32_t index) {
  RuntimeCheckMainThread();
  impl_->tab_index = index;
  if (const std::shared_ptr<Window> window = ParentWindow()) Window::Native(*window).ReorderTabs();
}

void RectControl::_AddMenuHandler(const std::string& item_name, std::function<bool()> handler) {
  RuntimeCheckMainThread();
  if (!handler) throw NilObjectException("A nil menu handler cannot be added");
  impl_->menu_handlers[item_name] = std::move(handler);
}

void RectControl::NameChanged() {
  if (impl_->widget) impl_->widget->setObjectName(QString::fromStdString(Name()));
}

void RectControl::ApplyLocks() { impl_->RememberEdges(); }

void RectControl::ApplyTabStop() {
  if (!impl_->widget) return;
  const Qt::FocusPolicy natural = impl_->natural_focus;
  impl_->widget->setFocusPolicy(Stored<bool>("TabStop") ? natural
                                                        : static_cast<Qt::FocusPolicy>(natural & ~Qt::TabFocus));
}

void RectControl::ApplyHelpTag() {
  if (impl_->widget) impl_->widget->setToolTip(QString::fromStdString(Stored<std::string>("HelpTag")));
}

const PropertyTable& RectControl::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(&this->Control::DeclaredProperties(),
                                   {
                                       Bound("Left", int32_t{0}, &RectControl::Left, &RectControl::SetLeft),
                                       Bound("Top", int32_t{0}, &RectControl::Top, &RectControl::SetTop),
                                       Bound("Width", int32_t{0}, &RectControl::Width, &RectControl::SetWidth),
                                       Bound("Height", int32_t{0}, &RectControl::Height, &RectControl::SetHeight),
                                       Applied("LockLeft", true, &RectControl::ApplyLocks),
                                       Applied("LockTop", true, &RectControl::ApplyLocks),
                                       Applied("LockRight", false, &RectControl::ApplyLocks),
                                       Applied("LockBottom", false, &RectControl::ApplyLocks),
                                       Bound("TabIndex", int32_t{0}, &RectControl::TabIndex, &RectControl::SetTabIndex),
                                       Applied("TabStop", true, &RectControl::ApplyTabStop),
                                       Bound("Visible", true, &RectControl::Visible, &RectControl::SetVisible),
                                       Bound("Enabled", true, &RectControl::Enabled, &RectControl::SetEnabled),
                                       Kept("AutoDeactivate", true),
                                       Applied("HelpTag", std::string(), &RectControl::ApplyHelpTag),
                                       Kept("InitialParent", std::string()),
                                   });
  return table;
}

}  // namespace fw
