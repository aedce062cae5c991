// Feeds arbitrary bytes to the application as its preferences file: reading
// must neither fail nor hang, and the file written back must hold the three
// limits read, one plain decimal line each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "core/app.h"

namespace {

const std::filesystem::path& ConfigFolder() {
  // A memory-backed folder where there is one: the rewrite syncs each time.
  // Never destroyed, so that the exit handler below can still remove it.
  static const std::filesystem::path* const folder = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qvz-prefs-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return new std::filesystem::path(pattern);
  }();
  return *folder;
}

// libFuzzer ends a run with exit(): the folder goes with it.
const int kRemoveAtExit = std::atexit([] {
  std::error_code ignored;
  std::filesystem::remove_all(ConfigFolder(), ignored);
});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = ConfigFolder() / "QuorvanePrefs.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  core::App app;
  app.ReadPrefs();

  std::ifstream in(file, std::ios::binary);
  const std::string rewritten((std::istreambuf_iterator<char>(in)), {});
  const std::string expected = std::to_string(app.fWidthPixels) + "\n" + std::to_string(app.fHeightPixels) + "\n" +
                               std::to_string(app.fMaxFileSizeKB) + "\n";
  if (rewritten != expected) std::abort();
  // Only the file itself: the rewrite leaves nothing beside it.
  if (std::distance(std::filesystem::directory_iterator(ConfigFolder()), {}) != 1) std::abort();
  return 0;
}
