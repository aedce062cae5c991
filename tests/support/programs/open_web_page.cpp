// A program on the framework that opens the web page it is given, as the
// About panel's links open theirs, and ends: a test sees what the web browser
// it starts is handed.
#include "framework/runtime.h"
#include "framework/show_url.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char* runtime_argv[] = {argv[0], nullptr};
  fw::RuntimeInit(1, runtime_argv);
  fw::ShowURL(argv[1]);
  return fw::RuntimeExit();
}
