#include "core/picture_sizing.h"

#include "framework/runtime.h"
#include "framework/text.h"

namespace core {
namespace {

constexpr int32_t kFirstQuality = 100;
constexpr int32_t kQualityStep = 5;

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

}  // namespace core
