// The main of the test programs that call the framework: its runtime is
// started once, on the off-screen platform, as the program starts it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/runtime.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The runtime takes documents from later launches of the program through
  // the user's runtime folder; a test program keeps a folder of its own, so
  // that it neither takes nor blocks the user's.
  testing_support::TempDir runtime_folder;
  setenv("XDG_RUNTIME_DIR", runtime_folder.path().c_str(), 1);
  char* runtime_argv[] = {argv[0], nullptr};
  fw::RuntimeInit(1, runtime_argv);
  const int result = RUN_ALL_TESTS();
  fw::RuntimeExit();
  return result;
}
