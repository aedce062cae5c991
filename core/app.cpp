#include "core/app.h"

#include <utility>

#include "core/quit_timer.h"
#include "core/startup_timer.h"
#include "framework/exceptions.h"
#include "framework/object.h"
#include "framework/runtime.h"
#include "framework/text.h"
#include "framework/text_field.h"
#include "ui/wnd_main.h"

namespace core {

App::~App() {
  fStartupTimer.reset();
  fQuitTimer.reset();
}

void App::Event_Open() {
  fStartupTimer = std::make_shared<StartupTimer>();
  fStartupTimer->SetMode(fw::Timer::kModeSingle);
  fStartupTimer->SetPeriod(kStartupDelayMs);
  fQuitTimer = std::make_shared<QuitTimer>();
  fQuitTimer->SetMode(fw::Timer::kModeOff);
  ReadPrefs();
  ShowLimits();
}

void App::ShowLimits() {
  const std::pair<std::shared_ptr<fw::TextField> (ui::WndMain::*)() const, int32_t> fields[] = {
      {&ui::WndMain::TxtMaxWidth, fWidthPixels},
      {&ui::WndMain::TxtMaxHeight, fHeightPixels},
      {&ui::WndMain::TxtMaxSize, fMaxFileSizeKB},
  };
  for (const auto& [field_of, limit] : fields) {
    // The window is asked for afresh each time: whichever comes first, this
    // or start-up, makes it.
    auto window = fw::NotNil(::WndMain());
    fw::NotNil(((*window).*field_of)())->SetText(fw::Str(limit, ""));
  }
}

}  // namespace core

std::shared_ptr<core::App> App() { return fw::RuntimeCheckCast<core::App>(fw::_GetAppObject()); }
