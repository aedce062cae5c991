#include "core/startup_timer.h"

#include "framework/exceptions.h"
#include "framework/report.h"
#include "framework/runtime.h"
#include "ui/wnd_main.h"

namespace core {

void StartupTimer::Event_Action() {
  auto window = fw::NotNil(::WndMain());
  if (!fw::RuntimeHasDisplay()) {
    // Started without pictures where nothing can be shown (over ssh, say):
    // waiting for a window nobody sees would never end.
    fw::ReportLine("the settings window needs a display; set DISPLAY or WAYLAND_DISPLAY");
    fw::Quit(1);
    return;
  }
  window->Show();
}

}  // namespace core
