// The application object's preferences file: where it is, reading and writing it.
#include <string>

#include "core/app.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/runtime.h"
#include "framework/text.h"
#include "framework/text_streams.h"

namespace core {
namespace {

constexpr const char* kPrefsFileName = "QuorvanePrefs.txt";
// The most of the file that is read. Three numbers take a few bytes, and a
// line of ten million digits still reads as the largest number; a file of
// any size beyond, a mistake or a hostile one, takes no more memory.
constexpr size_t kMostBytesRead = size_t{16} << 20;

std::shared_ptr<fw::FolderItem> PrefsItem() {
  return fw::NotNil(fw::NotNil(fw::SpecialFolder::Preferences())->Child(kPrefsFileName));
}

}  // namespace

std::filesystem::path App::PrefsFile() const { return PrefsItem()->NativePath(); }

void App::ReadPrefs() {
  fWidthPixels = kDefaultWidthPixels;
  fHeightPixels = kDefaultHeightPixels;
  fMaxFileSizeKB = kDefaultMaxFileSizeKB;
  try {
    auto file = PrefsItem();
    // A first start has no file yet: the defaults stand and are written.
    if (file->Exists()) {
      auto stream = fw::TextInputStream::Open(file);
      const std::string text = stream->Read(kMostBytesRead);
      stream->Close();

      int32_t* limits[] = {&fWidthPixels, &fHeightPixels, &fMaxFileSizeKB};
      for (int32_t line = 1; line <= 3; ++line) {
        const std::string field = fw::NthField(text, fw::EndOfLine(), line);
        *limits[line - 1] = fw::RuntimeCvtReal64ToSInt32(fw::Val(field));
      }
    }
  } catch (...) {
    // A missing or unreadable file leaves the limits read so far; the
    // rewrite below puts a whole file back.
  }
  fw::RuntimeBackgroundTask();
  SavePrefs();
}

void App::SavePrefs() {
  try {
    auto stream = fw::TextOutputStream::Create(PrefsItem());
    stream->WriteLine(fw::Str(fWidthPixels, ""));
    stream->WriteLine(fw::Str(fHeightPixels, ""));
    stream->WriteLine(fw::Str(fMaxFileSizeKB, ""));
    stream->Close();
  } catch (...) {
    // The limits stay in effect for this run; the file keeps what it had.
  }
  fw::RuntimeBackgroundTask();
}

}  // namespace core
