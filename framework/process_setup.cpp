#include "framework/process_setup.h"

#include <malloc.h>

#include <csignal>
#include <cstdlib>

namespace fw {
namespace {

constexpr int kHeapTopPad = 64 << 20;

bool EnvironmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

void SetUpHeap() {
  // The decoder's buffers run to tens of megabytes a picture. With one
  // heap for all threads, and room kept at its top, they are reused from
  // one picture to the next: each thread's own heap kept the largest it
  // ever held, and fresh memory costs a page fault per page on first use.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, kHeapTopPad);
}

// A write past the file-size limit (ulimit -f) would end the process in the
// middle of a file; ignored, it fails like any other write, and the writers
// report it and leave nothing behind.
void FailWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

// Qt aborts when its platform cannot start, as with a DISPLAY left over from
// an ended ssh session; pictures can still be sized off-screen.
DisplayPlatform ChooseDisplayPlatform() {
  if (EnvironmentHas("QT_QPA_PLATFORM")) return {.name = {}, .chosen_by_user = true};
  const bool display_named = EnvironmentHas("DISPLAY") || EnvironmentHas("WAYLAND_DISPLAY");
  return {.name = display_named ? "xcb;wayland;offscreen" : "offscreen", .chosen_by_user = false};
}

}  // namespace

DisplayPlatform SetUpProcess() {
  SetUpHeap();
  FailWritesPastTheSizeLimit();
  return ChooseDisplayPlatform();
}

}  // namespace fw
