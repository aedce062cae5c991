#include "core/quit_timer.h"

#include "framework/runtime.h"

namespace core {

void QuitTimer::Event_Action() { fw::Quit(0); }

}  // namespace core
