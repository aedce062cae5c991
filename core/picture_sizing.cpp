#include "core/picture_sizing.h"

#include "core/app.h"
#include "core/timers.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture.h"
#include "framework/runtime.h"
#include "framework/text.h"

namespace core {
namespace {

constexpr int32_t kFirstQuality = 100;
constexpr int32_t kQualityStep = 5;
constexpr int32_t kQuitDelayMs = 1000;

}  // namespace

PixelSize ScaledSize(int32_t source_width, int32_t source_height, int32_t max_width, int32_t max_height) {
  const double width_ratio = static_cast<double>(max_width) / static_cast<double>(source_width);
  const double height_ratio = static_cast<double>(max_height) / static_cast<double>(source_height);
  double scale = width_ratio;
  if (height_ratio < width_ratio) scale = height_ratio;
  return {fw::RuntimeCvtReal64ToSInt32(static_cast<double>(source_width) * scale),
          fw::RuntimeCvtReal64ToSInt32(static_cast<double>(source_height) * scale)};
}

int64_t SizeLimitBytes(int32_t max_kilobytes) { return static_cast<int64_t>(max_kilobytes) * 1000; }

int32_t SaveUnderLimit(int64_t limit_bytes, const std::function<uint64_t(int32_t quality)>& save) {
  for (int32_t quality = kFirstQuality;; quality -= kQualityStep) {
    const bool small_enough = static_cast<int64_t>(save(quality)) < limit_bytes;
    fw::RuntimeBackgroundTask();
    // Quality 0 stays when nothing was small enough.
    if (small_enough || quality < kQualityStep) return quality;
  }
}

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

  auto copy = std::make_shared<fw::Picture>(size.width, size.height);
  fw::NotNil(copy->Graphics())
      ->DrawPicture(source, 0, 0, size.width, size.height, 0, 0, source_width, source_height);
  // The copy holds the pixels now; the decoded source can go before encoding.
  source.reset();

  std::shared_ptr<fw::FolderItem> folder = fw::NotNil(item->Parent());
  std::shared_ptr<fw::FolderItem> output = folder->Child(kCopyPrefix + item->Name());
  // "QVZ_x.jpg" dropped together with "x.jpg" is the user's picture, not a
  // copy left by an earlier run: it must not be replaced, whichever of the
  // two comes first.
  if (output && fw::RuntimeIsDocument(output->NativePath())) {
    throw fw::IOException("write", output->NativePath(), "it is one of the pictures given in this run, and is kept");
  }

  SaveUnderLimit(SizeLimitBytes(fMaxFileSizeKB), [&](int32_t quality) {
    copy->Save(output, fw::Picture::kFormatJPEG, quality);
    return fw::NotNil(output)->Length();
  });
}

void App::RestartQuitTimer() {
  if (!fQuitTimer) return;
  fQuitTimer->Reset();
  fQuitTimer->SetPeriod(kQuitDelayMs);
  fQuitTimer->SetMode(fw::Timer::kModeSingle);
}

}  // namespace core
