#pragma once

#include <cstdint>

#include "framework/timer.h"

namespace core {

// How long after start a run waits for its first document before it shows
// the settings window: a drop's documents arrive within it, so a drop never
// flashes the window.
inline constexpr int32_t kStartupDelayMs = 1000;

// Shows the settings window kStartupDelayMs after start unless a document came.
class StartupTimer : public fw::Timer {
 public:
  // Shows the settings window, or quits with status 1 where there is no
  // display to show it on.
  void Event_Action() override;
};

}  // namespace core
