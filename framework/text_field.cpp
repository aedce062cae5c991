#include "framework/text_field.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <optional>

#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/set_properties.h"

namespace fw {
namespace {

// Each "#" admits a digit; every other mask character stands for itself.
// Every place may stay empty, so a field holds less than the mask while it
// is typed into, and may be left empty.
QString MaskPattern(const QString& mask) {
  QString pattern;
  for (const QChar c : mask) {
    pattern +=
        c == QLatin1Char('#') ? QStringLiteral("[0-9]?") : QRegularExpression::escape(QString(c)) + QLatin1Char('?');
  }
  return pattern;
}

// Judges what the user types, pastes or drops into a field. An entry that
// would break the mask or pass the length cap is refused whole: a paste is
// never cut into another number. The text the program set last passes as it
// is, so that the field gives back exactly what it was given.
class EntryRules : public QValidator {
 public:
  explicit EntryRules(QObject* parent) : QValidator(parent) {}

  void SetRules(const QString& mask, qsizetype length_cap) {
    mask_.reset();
    if (!mask.isEmpty()) {
      mask_.emplace(QRegularExpression::anchoredPattern(MaskPattern(mask)));
    }
    length_cap_ = length_cap;
  }
  void SetProgramText(const QString& text) { program_text_ = text; }

  State validate(QString& input, int& /*position*/) const override {
    if (input == program_text_) return Acceptable;
    if (input.size() > length_cap_) return Invalid;
    if (mask_ && !mask_->match(input).hasMatch()) return Invalid;
    return Acceptable;
  }

 private:
  std::optional<QRegularExpression> mask_;
  qsizetype length_cap_ = std::numeric_limits<qsizetype>::max();
  QString program_text_;
};

// The native field: shows the program's text whole, holds what the user
// enters to the entry rules, and selects its text when the keyboard brings
// the focus.
class FieldWidget : public QLineEdit {
 public:
  explicit FieldWidget(QWidget* parent) : QLineEdit(parent), rules_(new EntryRules(this)) {
    // QLineEdit's own cap cuts text set by the program too; the entry rules
    // cap only what the user enters.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(rules_);
  }

  EntryRules& Rules() { return *rules_; }

  void ShowProgramText(const QString& text) {
    rules_->SetProgramText(text);
    setText(text);
  }

 protected:
  // Qt selects the text when Tab or Shift+Tab brings the focus; so does the
  // first focus a window gives as it opens, so that typing replaces the
  // value. Coming back to the window leaves the caret where it was.
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason && !left_with_window_) selectAll();
  }
  void focusOutEvent(QFocusEvent* event) override {
    left_with_window_ = event->reason() == Qt::ActiveWindowFocusReason;
    QLineEdit::focusOutEvent(event);
  }

 private:
  EntryRules* rules_;
  bool left_with_window_ = false;
};

Qt::Alignment AlignmentFor(int32_t alignment) {
  switch (alignment) {
    case 2:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

TextField::TextField() = default;

std::string TextField::Text() const {
  RuntimeCheckMainThread();
  if (auto* edit = Native(*this).As<FieldWidget>()) return edit->text().toStdString();
  return Stored<std::string>("Text");
}

void TextField::SetText(const std::string& text) {
  RuntimeCheckMainThread();
  Store("Text", text);
  ApplyText();
}

int32_t TextField::TextUnit() const {
  RuntimeCheckMainThread();
  return Stored<int32_t>("TextUnit");
}

void TextField::SetTextUnit(int32_t unit) { SetProperty(*this, "TextUnit", unit); }

void TextField::CreateNative() {
  const Native native(*this);
  native.Adopt(new FieldWidget(native.ContentParent()));
  ApplyText();
}

void TextField::ApplyText() {
  if (auto* edit = Native(*this).As<FieldWidget>()) {
    edit->ShowProgramText(QString::fromStdString(Stored<std::string>("Text")));
  }
}

void TextField::ApplyEntryRules() {
  auto* edit = Native(*this).As<FieldWidget>();
  if (edit == nullptr) return;
  const QString mask = QString::fromStdString(Stored<std::string>("Mask"));
  const int32_t limit = Stored<int32_t>("LimitText");
  qsizetype length_cap = limit > 0 ? limit : std::numeric_limits<qsizetype>::max();
  if (!mask.isEmpty()) length_cap = std::min(length_cap, mask.size());
  edit->Rules().SetRules(mask, length_cap);
  edit->setEchoMode(Stored<bool>("Password") ? QLineEdit::Password : QLineEdit::Normal);
  edit->setReadOnly(Stored<bool>("ReadOnly"));
  edit->setPlaceholderText(QString::fromStdString(Stored<std::string>("CueText")));
}

void TextField::ApplyLook() {
  auto* edit = Native(*this).As<FieldWidget>();
  if (edit == nullptr) return;
  ApplyFont(edit, *this);
  ApplyColor(edit, *this, "TextColor", QPalette::Text);
  ApplyColor(edit, *this, "BackColor", QPalette::Base);
  edit->setAlignment(AlignmentFor(Stored<int32_t>("Alignment")));
  edit->setFrame(Stored<bool>("Border"));
}

const PropertyTable& TextField::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(&this->RectControl::DeclaredProperties(),
                                   {
                                       Kept("AcceptTabs", false),
                                       Applied("Alignment", int32_t{0}, &TextField::ApplyLook),
                                       Kept("AutomaticallyCheckSpelling", false),
                                       Applied("BackColor", Color{255, 255, 255}, &TextField::ApplyLook),
                                       Applied("Bold", false, &TextField::ApplyLook),
                                       Applied("Border", true, &TextField::ApplyLook),
                                       Applied("CueText", std::string(), &TextField::ApplyEntryRules),
                                       Kept("DataField", std::string()),
                                       Kept("DataSource", std::string()),
                                       Kept("Format", std::string()),
                                       Applied("Italic", false, &TextField::ApplyLook),
                                       Applied("LimitText", int32_t{0}, &TextField::ApplyEntryRules),
                                       Applied("Mask", std::string(), &TextField::ApplyEntryRules),
                                       Applied("Password", false, &TextField::ApplyEntryRules),
                                       Applied("ReadOnly", false, &TextField::ApplyEntryRules),
                                       Bound("Text", std::string(), &TextField::Text, &TextField::SetText),
                                       Applied("TextColor", Color{0, 0, 0}, &TextField::ApplyLook),
                                       Applied("TextFont", std::string("System"), &TextField::ApplyLook),
                                       Applied("Underline", false, &TextField::ApplyLook),
                                       Kept("UseFocusRing", true),
                                       Kept("TextUnit", int32_t{0}),
                                   });
  return table;
}

}  // namespace fw
