// The application object's handling of a document: its scaled copy beside it.
#include <string>

#include "core/app.h"
#include "core/picture_sizing.h"
#include "core/quit_timer.h"
#include "core/startup_timer.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture.h"
#include "framework/runtime.h"

namespace core {
namespace {

std::string Pixels(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

void App::Event_OpenDocument(std::shared_ptr<fw::FolderItem> item) {
  fw::NotNil(fStartupTimer)->SetMode(fw::Timer::kModeOff);
  fw::NotNil(fQuitTimer)->SetMode(fw::Timer::kModeOff);
  try {
    SizeDocument(item);
  } catch (...) {
    // A failed document must not leave the run with no way to end: the next
    // document, or the quit timer, takes over.
    RestartQuitTimer();
    throw;
  }
  RestartQuitTimer();
}

void App::SizeDocument(const std::shared_ptr<fw::FolderItem>& item) {
  std::shared_ptr<fw::Picture> source = fw::NotNil(item)->OpenAsPicture();
  if (!source) return;

  const int32_t source_width = source->Width();
  const int32_t source_height = source->Height();
  const PixelSize size = ScaledSize(source_width, source_height, fWidthPixels, fHeightPixels);
  CheckLimitsAllowCopy(size.width, size.height);

  std::shared_ptr<fw::FolderItem> folder = fw::NotNil(item->Parent());
  std::shared_ptr<fw::FolderItem> output = folder->Child(kCopyPrefix + item->Name());
  // "QVZ_x.jpg" dropped together with "x.jpg" is the user's picture, not a
  // copy left by an earlier run: it must not be replaced, whichever of the
  // two comes first. Known before a pixel is decoded.
  if (output && fw::RuntimeIsDocument(output->NativePath())) {
    throw fw::IOException("write", output->NativePath(), "it is one of the pictures given in this run, and is kept");
  }

  auto copy = std::make_shared<fw::Picture>(size.width, size.height);
  fw::NotNil(copy->Graphics())->DrawPicture(source, 0, 0, size.width, size.height, 0, 0, source_width, source_height);
  // The copy holds the pixels now; the decoded source can go before encoding.
  source.reset();

  SaveUnderLimit(SizeLimitBytes(fMaxFileSizeKB), [&](int32_t quality) {
    copy->Save(output, fw::Picture::kFormatJPEG, quality);
    return fw::NotNil(output)->Length();
  });
}

// Raises when the limits, not the picture, keep a copy of width x height
// from being made. The settings window takes no such limits: they were
// written into the preferences file, and must be mended there.
void App::CheckLimitsAllowCopy(int32_t width, int32_t height) const {
  auto refuse = [&](const std::string& why) {
    throw fw::OutOfBoundsException("The maximum width and height in \"" + PrefsFile().string() + "\" are " +
                                   Pixels(fWidthPixels, fHeightPixels) + ": " + why);
  };
  // Only a limit past the longest side makes a side past it. A side below
  // one pixel under sound limits comes of the picture's narrow shape, and
  // the new picture says so itself.
  const int32_t longest = fw::Picture::kMaxSide;
  if (fWidthPixels < 1 || fHeightPixels < 1 || width > longest || height > longest) {
    refuse("a copy's sides must be 1 to " + std::to_string(longest) + " pixels");
  }
  if (width >= 1 && height >= 1 && !fw::Picture::FitsInMemory(width, height)) {
    refuse("a copy of " + Pixels(width, height) + " is too large to hold in memory");
  }
}

void App::RestartQuitTimer() {
  if (!fQuitTimer) return;
  fQuitTimer->Reset();
  fQuitTimer->SetPeriod(kQuitDelayMs);
  fQuitTimer->SetMode(fw::Timer::kModeSingle);
}

}  // namespace core
