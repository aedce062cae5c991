#include "framework/label.h"

#include <QLabel>

#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/set_properties.h"

namespace fw {
namespace {

// Texts arrive with any platform's line endings.
QString WithLineFeeds(const std::string& text) {
  QString result = QString::fromStdString(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

Qt::Alignment AlignmentFor(int32_t text_align, bool multi_line) {
  // Lines of a multi-line label start at the top; a single line sits in the
  // middle, level with the field beside it.
  const Qt::Alignment vertical = multi_line ? Qt::AlignTop : Qt::AlignVCenter;
  switch (text_align) {
    case 1:
      return Qt::AlignHCenter | vertical;
    case 2:
      return Qt::AlignRight | vertical;
    default:
      return Qt::AlignLeft | vertical;
  }
}

}  // namespace

Label::Label() = default;

std::string Label::Text() const {
  RuntimeCheckMainThread();
  return Stored<std::string>("Text");
}

void Label::SetText(const std::string& text) { SetProperty(*this, "Text", text); }

int32_t Label::TextUnit() const {
  RuntimeCheckMainThread();
  return Stored<int32_t>("TextUnit");
}

void Label::SetTextUnit(int32_t unit) { SetProperty(*this, "TextUnit", unit); }

void Label::CreateNative() {
  const Native native(*this);
  auto* label = native.Adopt(new QLabel(native.ContentParent()));
  label->setTextFormat(Qt::PlainText);
}

void Label::ApplyText() {
  auto* label = Native(*this).As<QLabel>();
  if (label == nullptr) return;
  const bool multi_line = Stored<bool>("MultiLine");
  QString text = WithLineFeeds(Stored<std::string>("Text"));
  if (!multi_line) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  label->setText(text);
  label->setWordWrap(multi_line);
  label->setAlignment(AlignmentFor(Stored<int32_t>("TextAlign"), multi_line));
}

void Label::ApplyLook() {
  auto* label = Native(*this).As<QLabel>();
  if (label == nullptr) return;
  ApplyFont(label, *this);
  ApplyColor(label, *this, "TextColor", QPalette::WindowText);
  label->setTextInteractionFlags(Stored<bool>("Selectable") ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

const PropertyTable& Label::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(&this->RectControl::DeclaredProperties(),
                                   {
                                       Applied("Bold", false, &Label::ApplyLook),
                                       Kept("DataField", std::string()),
                                       Kept("DataSource", std::string()),
                                       Applied("Italic", false, &Label::ApplyLook),
                                       Applied("MultiLine", false, &Label::ApplyText),
                                       Applied("Selectable", false, &Label::ApplyLook),
                                       Applied("Text", std::string(), &Label::ApplyText),
                                       Applied("TextAlign", int32_t{0}, &Label::ApplyText),
                                       Applied("TextColor", Color{0, 0, 0}, &Label::ApplyLook),
                                       Applied("TextFont", std::string("System"), &Label::ApplyLook),
                                       Kept("Transparent", false),
                                       Applied("Underline", false, &Label::ApplyLook),
                                       Kept("TextUnit", int32_t{0}),
                                   });
  return table;
}

}  // namespace fw
