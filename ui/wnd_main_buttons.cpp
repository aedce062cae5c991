// What the buttons and the close box of the settings window do.
#include <functional>

#include "core/app.h"
#include "framework/exceptions.h"
#include "framework/push_button.h"
#include "framework/runtime.h"
#include "framework/text.h"
#include "framework/text_field.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

constexpr int32_t kLowestSide = 1;
constexpr int32_t kHighestSide = 32000;
constexpr int32_t kLowestSize = 1;

// The whole number typed into `field` when it lies in low..high; otherwise,
// or when the field cannot be read at all, `current`.
// Nothing is stored until all three are read, so `current` is the limit as
// it stood when OK was pressed.
int32_t ReadLimit(const std::function<std::shared_ptr<fw::TextField>()>& field, int32_t low, int32_t high,
                  int32_t current) {
  try {
    const int32_t value = fw::RuntimeCvtReal64ToSInt32(fw::Val(fw::NotNil(field())->Text()));
    return value < low || value > high ? current : value;
  } catch (...) {
    return current;
  }
}

}  // namespace

void WndMain::BtnOK_Action(std::shared_ptr<fw::PushButton>) {
  auto app = fw::NotNil(::App());
  const int32_t width = ReadLimit([this] { return TxtMaxWidth(); }, kLowestSide, kHighestSide, app->fWidthPixels);
  const int32_t height = ReadLimit([this] { return TxtMaxHeight(); }, kLowestSide, kHighestSide, app->fHeightPixels);
  const int32_t size = ReadLimit([this] { return TxtMaxSize(); }, kLowestSize, INT32_MAX, app->fMaxFileSizeKB);
  app->fWidthPixels = width;
  app->fHeightPixels = height;
  app->fMaxFileSizeKB = size;
  app->SavePrefs();
  fw::Quit(0);
}

void WndMain::BtnDefaults_Action(std::shared_ptr<fw::PushButton>) {
  const std::pair<std::shared_ptr<fw::TextField>, int32_t> defaults[] = {{TxtMaxWidth(), core::kDefaultWidthPixels},
                                                                         {TxtMaxHeight(), core::kDefaultHeightPixels},
                                                                         {TxtMaxSize(), core::kDefaultMaxFileSizeKB}};
  for (const auto& [field, value] : defaults) fw::NotNil(field)->SetText(fw::Str(value, ""));
}

void WndMain::BtnCancel_Action(std::shared_ptr<fw::PushButton>) { fw::Quit(0); }

void WndMain::Event_Close() { fw::Quit(0); }

}  // namespace ui
