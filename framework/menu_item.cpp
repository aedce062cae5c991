#include "framework/menu_item.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/exceptions.h"
#include "framework/menu_item_qt.h"
#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/window_qt.h"

namespace fw {

struct MenuItem::Impl {
  explicit Impl(MenuItem& owner) : self(owner) {}

  // The item's action, made on first use; one action serves every bar that
  // shows the item.
  QAction* Action();
  // Brings the action up to date with the item.
  void SyncAction();
  // Rebuilds every bar that shows the tree this item belongs to.
  void TreeChanged();
  // Runs the item as chosen by the user.
  void Chosen();

  MenuItem& self;
  std::string name;
  std::string text;
  std::string shortcut;
  bool auto_enable = true;
  bool visible = true;
  std::vector<std::shared_ptr<MenuItem>> children;
  std::weak_ptr<MenuItem> parent;
  std::unique_ptr<QAction> action;
  // The bars that show the tree rooted at this item.
  std::vector<QPointer<QMenuBar>> shown_on;
};

namespace {

// A bar showing one menu tree. Titles of menus are made per bar; entries are
// the items' own actions, shared by every bar that shows them.
class MenuBarWidget : public QMenuBar {
 public:
  MenuBarWidget(QWidget* parent, std::weak_ptr<const MenuItem> root, std::function<void()> rebuilt)
      : QMenuBar(parent), root_(std::move(root)), rebuilt_(std::move(rebuilt)) {}

  void Rebuild() {
    clear();
    for (QMenu* menu : menus_) menu->deleteLater();
    menus_.clear();
    if (const std::shared_ptr<const MenuItem> root = root_.lock()) {
      for (int32_t i = 0; i < root->Count(); ++i) AddTo(this, *root->Item(i));
    }
    if (rebuilt_) rebuilt_();
  }

 private:
  void AddTo(QWidget* container, const MenuItem& item) {
    if (item.Count() == 0) {
      container->addAction(MenuItem::Native(item).Action());
      return;
    }
    auto* menu = new QMenu(QString::fromStdString(item.Text()), this);
    menus_.push_back(menu);
    for (int32_t i = 0; i < item.Count(); ++i) AddTo(menu, *item.Item(i));
    menu->menuAction()->setVisible(item.Visible());
    menu->menuAction()->setEnabled(item.AutoEnable());
    container->addAction(menu->menuAction());
  }

  std::weak_ptr<const MenuItem> root_;
  std::function<void()> rebuilt_;
  std::vector<QMenu*> menus_;
};

enum class EditCommand { kUndo, kCut, kCopy, kPaste, kClear, kSelectAll };

std::optional<EditCommand> EditCommandNamed(const std::string& name) {
  static const std::map<std::string, EditCommand> kCommands = {
      {"EditUndo", EditCommand::kUndo},   {"EditCut", EditCommand::kCut},
      {"EditCopy", EditCommand::kCopy},   {"EditPaste", EditCommand::kPaste},
      {"EditClear", EditCommand::kClear}, {"EditSelectAll", EditCommand::kSelectAll}};
  const auto found = kCommands.find(name);
  if (found == kCommands.end()) return std::nullopt;
  return found->second;
}

// Delete takes the selection only, never the character after the cursor.
void DeleteSelection(QLineEdit& field) {
  if (field.hasSelectedText()) field.del();
}

void DeleteSelection(QTextEdit& area) {
  if (!area.isReadOnly()) area.textCursor().removeSelectedText();
}

template <class Edit>
void Run(Edit& edit, EditCommand command) {
  switch (command) {
    case EditCommand::kUndo:
      edit.undo();
      break;
    case EditCommand::kCut:
      edit.cut();
      break;
    case EditCommand::kCopy:
      edit.copy();
      break;
    case EditCommand::kPaste:
      edit.paste();
      break;
    case EditCommand::kClear:
      DeleteSelection(edit);
      break;
    case EditCommand::kSelectAll:
      edit.selectAll();
      break;
  }
}

// The framework's Edit commands, on the text field or text area that has the
// focus; false when the item is none of them or nothing can take it.
bool RunEditCommand(const std::string& name) {
  const std::optional<EditCommand> command = EditCommandNamed(name);
  QWidget* focus = QApplication::focusWidget();
  if (!command || focus == nullptr) return false;
  if (auto* field = qobject_cast<QLineEdit*>(focus)) {
    Run(*field, *command);
    return true;
  }
  // A text area's focus may sit on its viewport.
  auto* area = qobject_cast<QTextEdit*>(focus);
  if (area == nullptr) area = qobject_cast<QTextEdit*>(focus->parentWidget());
  if (area != nullptr) {
    Run(*area, *command);
    return true;
  }
  return false;
}

QString PortableModifier(const QString& word) {
  const QString lower = word.trimmed().toLower();
  if (lower == QLatin1String("cmd") || lower == QLatin1String("command")) {
    // Qt's Ctrl is the Command key on macOS and Ctrl elsewhere: the platform's
    // command key either way.
    return QStringLiteral("Ctrl");
  }
  if (lower == QLatin1String("ctrl") || lower == QLatin1String("control")) {
#ifdef Q_OS_MACOS
    return QStringLiteral("Meta");
#else
    return QStringLiteral("Ctrl");
#endif
  }
  if (lower == QLatin1String("option") || lower == QLatin1String("opt") || lower == QLatin1String("alt")) {
    return QStringLiteral("Alt");
  }
  if (lower == QLatin1String("shift")) return QStringLiteral("Shift");
  return word.trimmed();
}

}  // namespace

QKeySequence KeySequenceFor(std::string_view shortcut) {
  const QString text = QString::fromUtf8(shortcut.data(), static_cast<qsizetype>(shortcut.size()));
  QStringList parts = text.split(QLatin1Char('+'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return {};
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) parts[i] = PortableModifier(parts[i]);
  parts.last() = parts.last().trimmed();
  return QKeySequence(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

QAction* MenuItem::Native::Action() const { return item_.impl_->Action(); }

QMenuBar* MenuItem::Native::CreateBar(QWidget* parent, std::function<void()> rebuilt) const {
  auto* bar = new MenuBarWidget(parent, item_.weak_from_this(), std::move(rebuilt));
  item_.impl_->shown_on.emplace_back(bar);
  bar->Rebuild();
  return bar;
}

QAction* MenuItem::Impl::Action() {
  if (!action) {
    action = std::make_unique<QAction>();
    QObject::connect(action.get(), &QAction::triggered, action.get(), [this] { Chosen(); });
    SyncAction();
  }
  return action.get();
}

void MenuItem::Impl::SyncAction() {
  if (!action) return;
  // A separator's action carries no text: the style would draw it beside
  // the line.
  const bool separator = text == "-";
  action->setSeparator(separator);
  action->setText(separator ? QString() : QString::fromStdString(text));
  action->setShortcut(KeySequenceFor(shortcut));
  action->setEnabled(auto_enable);
  action->setVisible(visible);
}

void MenuItem::Impl::TreeChanged() {
  MenuItem* root = &self;
  while (const std::shared_ptr<MenuItem> up = root->impl_->parent.lock()) root = up.get();
  auto& bars = root->impl_->shown_on;
  bars.erase(std::remove_if(bars.begin(), bars.end(), [](const auto& bar) { return bar.isNull(); }), bars.end());
  for (const auto& bar : bars) static_cast<MenuBarWidget*>(bar.data())->Rebuild();
}

void MenuItem::Impl::Chosen() {
  // Holds the item to the end of the choice, whatever the handlers do.
  const std::shared_ptr<MenuItem> item = self.weak_from_this().lock();
  RuntimeDispatchEvent(
      [this, &item] {
        if (self.action_.Fire(name + ".Action", item)) return;
        const std::shared_ptr<RectControl> control = FocusedControl();
        if (control && RectControl::Native(*control).RunMenuHandler(name)) return;
        self.DefaultAction();
      },
      name);
}

MenuItem::MenuItem() : impl_(std::make_unique<Impl>(*this)) {}

MenuItem::~MenuItem() = default;

void MenuItem::Constructor() { RuntimeCheckMainThread(); }

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
  RuntimeCheckMainThread();
  if (!item) throw NilObjectException("A nil menu item cannot be appended");
  item->impl_->parent = weak_from_this();
  impl_->children.push_back(std::move(item));
  impl_->TreeChanged();
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name) const {
  RuntimeCheckMainThread();
  for (const auto& child : impl_->children) {
    if (child->impl_->name == name) return child;
  }
  return nullptr;
}

std::shared_ptr<MenuItem> MenuItem::_Lookup(const std::string& name) const {
  RuntimeCheckMainThread();
  for (const auto& child : impl_->children) {
    if (child->impl_->name == name) return child;
    if (auto found = child->_Lookup(name)) return found;
  }
  return nullptr;
}

int32_t MenuItem::Count() const {
  RuntimeCheckMainThread();
  return static_cast<int32_t>(impl_->children.size());
}

std::shared_ptr<MenuItem> MenuItem::Item(int32_t index) const {
  RuntimeCheckMainThread();
  if (index < 0 || index >= Count()) {
    throw OutOfBoundsException("Menu item index " + std::to_string(index) + " is out of range");
  }
  return impl_->children[static_cast<size_t>(index)];
}

std::string MenuItem::Name() const {
  RuntimeCheckMainThread();
  return impl_->name;
}

void MenuItem::SetName(const std::string& name) {
  RuntimeCheckMainThread();
  impl_->name = name;
}

std::string MenuItem::Text() const {
  RuntimeCheckMainThread();
  return impl_->text;
}

void MenuItem::SetText(const std::string& text) {
  RuntimeCheckMainThread();
  impl_->text = text;
  impl_->SyncAction();
  impl_->TreeChanged();
}

std::string MenuItem::KeyboardShortcut() const {
  RuntimeCheckMainThread();
  return impl_->shortcut;
}

void MenuItem::SetKeyboardShortcut(const std::string& shortcut) {
  RuntimeCheckMainThread();
  impl_->shortcut = shortcut;
  impl_->SyncAction();
}

bool MenuItem::AutoEnable() const {
  RuntimeCheckMainThread();
  return impl_->auto_enable;
}

void MenuItem::SetAutoEnable(bool auto_enable) {
  RuntimeCheckMainThread();
  impl_->auto_enable = auto_enable;
  impl_->SyncAction();
  impl_->TreeChanged();
}

bool MenuItem::Visible() const {
  RuntimeCheckMainThread();
  return impl_->visible;
}

void MenuItem::SetVisible(bool visible) {
  RuntimeCheckMainThread();
  impl_->visible = visible;
  impl_->SyncAction();
  impl_->TreeChanged();
}

Event<bool(std::shared_ptr<MenuItem>)>& MenuItem::Action() {
  RuntimeCheckMainThread();
  return action_;
}

bool MenuItem::DefaultAction() { return RunEditCommand(impl_->name); }

bool QuitMenuItem::DefaultAction() {
  Quit(0);
  return true;
}

void _InstallApplicationMenuBar(const std::shared_ptr<MenuItem>& bar) {
  RuntimeCheckMainThread();
#ifdef Q_OS_MACOS
  // A bar without a parent is the desktop's global menu bar.
  static QPointer<QMenuBar> global;
  if (global) global->deleteLater();
  global = bar ? MenuItem::Native(*bar).CreateBar(nullptr, {}) : nullptr;
#else
  (void)bar;
#endif
}

}  // namespace fw
