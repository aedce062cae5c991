// Compiled into every program of the sanitized build (-DQVZ_SANITIZE=ON): the
// program under test and the test programs. A sanitizer stops at the first
// fault with an exit status that no program of ours gives, so that a test
// never takes a fault for one of the program's own failures.

#define QVZ_SANITIZER_HOOK extern "C" __attribute__((used, visibility("default"))) const char*

QVZ_SANITIZER_HOOK __asan_default_options() {
  return "exitcode=86:detect_leaks=1:strict_string_checks=1:check_initialization_order=1";
}

QVZ_SANITIZER_HOOK __ubsan_default_options() { return "exitcode=86:print_stacktrace=1:halt_on_error=1"; }

QVZ_SANITIZER_HOOK __lsan_default_options() { return "exitcode=86"; }

// Leaks inside libraries the programs load, not in our code. The HEVC
// encoder that libheif uses keeps a buffer for good once the tests have
// written a HEIC picture.
QVZ_SANITIZER_HOOK __lsan_default_suppressions() { return "leak:libx265.so\n"; }
