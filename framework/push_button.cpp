#include "framework/push_button.h"

#include <QPushButton>

#include "framework/rect_control_qt.h"
#include "framework/runtime.h"
#include "framework/set_properties.h"

namespace fw {

PushButton::PushButton() = default;

PushButton::~PushButton() = default;

std::string PushButton::Caption() const {
  RuntimeCheckMainThread();
  return Stored<std::string>("Caption");
}

void PushButton::SetCaption(const std::string& caption) { SetProperty(*this, "Caption", caption); }

bool PushButton::Default() const {
  RuntimeCheckMainThread();
  return Stored<bool>("Default");
}

void PushButton::SetDefault(bool is_default) { SetProperty(*this, "Default", is_default); }

bool PushButton::Cancel() const {
  RuntimeCheckMainThread();
  return Stored<bool>("Cancel");
}

void PushButton::SetCancel(bool is_cancel) { SetProperty(*this, "Cancel", is_cancel); }

int32_t PushButton::TextUnit() const {
  RuntimeCheckMainThread();
  return Stored<int32_t>("TextUnit");
}

void PushButton::SetTextUnit(int32_t unit) { SetProperty(*this, "TextUnit", unit); }

void PushButton::Push() {
  RuntimeCheckMainThread();
  if (auto* button = Native(*this).As<QPushButton>()) button->click();
}

Event<void(std::shared_ptr<PushButton>)>& PushButton::Action() {
  RuntimeCheckMainThread();
  return action_;
}

void PushButton::CreateNative() {
  const Native native(*this);
  auto* button = native.Adopt(new QPushButton(native.ContentParent()));
  QObject::connect(button, &QPushButton::clicked, native.Receiver(), [this] {
    // Holds the button to the end of the event, whatever its handlers do.
    const auto self = std::static_pointer_cast<PushButton>(weak_from_this().lock());
    const std::string name = Stored<std::string>("Name");
    action_.Fire((name.empty() ? std::string("PushButton") : name) + ".Action", self);
  });
}

void PushButton::ApplyCaption() {
  if (auto* button = Native(*this).As<QPushButton>()) {
    button->setText(QString::fromStdString(Stored<std::string>("Caption")));
  }
}

void PushButton::ApplyLook() {
  auto* button = Native(*this).As<QPushButton>();
  if (button == nullptr) return;
  ApplyFont(button, *this);
  // Outside a dialog this only draws the button as the default one; the
  // window itself gives it Return and Enter.
  button->setDefault(Stored<bool>("Default"));
  button->setAutoDefault(false);
}

const PropertyTable& PushButton::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(&this->RectControl::DeclaredProperties(),
                                   {
                                       Applied("Bold", false, &PushButton::ApplyLook),
                                       Kept("ButtonStyle", int32_t{0}),
                                       Kept("Cancel", false),
                                       Applied("Caption", std::string("Untitled"), &PushButton::ApplyCaption),
                                       Applied("Default", false, &PushButton::ApplyLook),
                                       Applied("Italic", false, &PushButton::ApplyLook),
                                       Applied("TextFont", std::string("System"), &PushButton::ApplyLook),
                                       Applied("Underline", false, &PushButton::ApplyLook),
                                       Kept("TextUnit", int32_t{0}),
                                   });
  return table;
}

}  // namespace fw
