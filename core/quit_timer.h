#pragma once

#include <cstdint>

#include "framework/timer.h"

namespace core {

// How long after the last document a run waits before it quits: time for
// the next document of a batch, or of a later drop, to come.
inline constexpr int32_t kQuitDelayMs = 1000;

// Quits kQuitDelayMs after the last document.
class QuitTimer : public fw::Timer {
 public:
  // Quits with status 0.
  void Event_Action() override;
};

}  // namespace core
