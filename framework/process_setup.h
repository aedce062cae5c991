#pragma once

#include <string>

namespace fw {

// The display platform the toolkit is to start on.
struct DisplayPlatform {
  // For the toolkit's -platform option, alternatives tried in turn separated
  // by ';'; empty when the user chose the platform through QT_QPA_PLATFORM,
  // which the toolkit reads itself.
  std::string name;
  // True when the user chose the platform.
  bool chosen_by_user = false;
};

// Settles what the whole process shares, once, before any library starts:
// how the heap serves the picture library, that a write past the file-size
// limit fails instead of ending the process, and the display platform, which
// it gives back. The environment stays as the user gave it, so that programs
// started from this one, such as a web browser, get it unchanged.
DisplayPlatform SetUpProcess();

}  // namespace fw
