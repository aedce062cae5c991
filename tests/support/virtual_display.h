#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// An X server of the test's own (Xvfb) on a display nobody else uses, so that
// a program can start on a real display platform without a screen. It ends
// when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The display's name, for DISPLAY (":N"); empty when no X server could be
  // started, as when Xvfb is not installed (scripts/setup.sh installs it).
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
};

}  // namespace testing_support
