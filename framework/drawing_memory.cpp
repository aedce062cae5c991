#include "framework/drawing_memory.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace fw {

namespace {

// The JPEG decoder can hand over a picture at 1/2, 1/4 or 1/8 of its size in
// a fraction of the time of a full decode, but its scaling is cruder than
// Lanczos3. It may do part of a reduction only when Lanczos3 still has at
// least this much left to do. With 1.5 or 2 left, photographs of 30 and 46
// megapixels scored butteraugli 2.0 and 4.3 against 0.7 and 1.5 from a full
// decode, for about 60 ms each saved. With 4, any picture up to 8 times the
// copy's size is decoded whole; a 100-megapixel panorama at half size.
constexpr double kMinLanczosReductionAfterShrinkOnLoad = 4.0;

// What the program takes beyond what is counted below: its libraries (63 MiB
// at rest), the picture library's threads and line buffers, the decoders'
// own. A progressive JPEG and an interlaced PNG of 2^28 pixels peaked 125
// and 110 MiB above what was counted for them.
constexpr int64_t kProgramBytes = int64_t{192} << 20;

// The copy as held: 8-bit red, green, blue and alpha.
constexpr int64_t kCopyBytesPerPixel = 4;
// The first save, at quality 100, is held whole before it is written. Noise
// encoded to 4.3 bytes a pixel there, more than the pixels themselves.
constexpr double kEncodedBytesPerPixel = 4.5;
// The JPEG decoder keeps each coefficient in 16 bits.
constexpr int64_t kBytesPerCoefficient = 2;
// ImageMagick's decoders took 14 bytes a pixel, the most of any seen.
constexpr int64_t kUnmeasuredBytesPerPixel = 16;
constexpr int64_t kRenderedBytesPerPixel = 4;

// Pixels of a width x height picture decoded at 1/shrink of its size.
int64_t DecodedPixels(int64_t width, int64_t height, int64_t shrink) {
  return ShrunkSide(width, shrink) * ShrunkSide(height, shrink);
}

// A drawing is rendered at the copy's scale, at most: its pixels then.
int64_t RenderedPixels(const Drawing& drawing) {
  const double scale = drawing.reduction > 0 ? 1 / drawing.reduction : 1;
  return int64_t(std::ceil(double(drawing.picture_width) * scale)) *
         int64_t(std::ceil(double(drawing.picture_height) * scale));
}

bool Fits(int64_t bytes) { return bytes <= kMaxProgramBytes - kProgramBytes; }

// The reduction that the quality rule allows the decoder.
int QualityShrink(const Drawing& drawing) {
  if (!drawing.decoder.shrinks_on_load) return 1;
  for (int shrink : {8, 4, 2}) {
    if (drawing.reduction / shrink >= kMinLanczosReductionAfterShrinkOnLoad) return shrink;
  }
  return 1;
}

// What the decoder holds at once, decoding at 1/shrink.
int64_t DecoderBytes(const Drawing& drawing, int shrink) {
  const Decoder& decoder = drawing.decoder;
  const int64_t width = drawing.picture_width;
  const int64_t height = drawing.picture_height;
  switch (decoder.holds) {
    case DecoderHolds::kLines:
      return decoder.lines_at_once * width * decoder.bytes_per_pixel;
    case DecoderHolds::kCoefficients:
      return int64_t(std::ceil(double(width) * double(height) * decoder.coefficients_per_pixel)) * kBytesPerCoefficient;
    case DecoderHolds::kWhole:
      return DecodedPixels(width, height, shrink) * decoder.bytes_per_pixel;
    case DecoderHolds::kUnmeasured:
      return DecodedPixels(width, height, shrink) * kUnmeasuredBytesPerPixel;
    case DecoderHolds::kRendered:
      return RenderedPixels(drawing) * kRenderedBytesPerPixel;
  }
  return DecodedPixels(width, height, shrink) * kUnmeasuredBytesPerPixel;
}

// The copy while it is saved: its pixels, and the file made of them. The
// most the copy takes on its own: drawn, it takes less, even turned to be
// seen, when it is held twice for a moment, as stored and as seen.
int64_t SavingBytes(int64_t width, int64_t height) {
  const int64_t pixels = width * height;
  return pixels * kCopyBytesPerPixel + int64_t(std::ceil(double(pixels) * kEncodedBytesPerPixel));
}

// The most held at once: while the picture is decoded into the copy, or
// first into memory and then resampled from there, and while the copy is
// saved, the picture gone by then.
int64_t BytesHeld(const Drawing& drawing, int shrink) {
  const int64_t decoder = DecoderBytes(drawing, shrink);
  const int64_t copy = drawing.copy_width * drawing.copy_height * kCopyBytesPerPixel;
  int64_t most = SavingBytes(drawing.copy_width, drawing.copy_height);
  if (drawing.streamed) {
    most = std::max(most, decoder + copy);
  } else {
    // Held 8-bit with alpha; the decoder lets go once it has handed it over.
    const int64_t pixels = drawing.decoder.holds == DecoderHolds::kRendered
                               ? RenderedPixels(drawing)
                               : DecodedPixels(drawing.picture_width, drawing.picture_height, shrink);
    const int64_t held = pixels * kCopyBytesPerPixel;
    most = std::max({most, decoder + held, held + copy});
  }
  return most;
}

}  // namespace

DrawingPlan PlanDrawing(const Drawing& drawing) {
  DrawingPlan plan;
  plan.shrink = QualityShrink(drawing);
  plan.bytes_held = BytesHeld(drawing, plan.shrink);
  // One too large to hold at that size is decoded smaller still, as long as
  // that holds less and still covers the copy.
  while (drawing.decoder.shrinks_on_load && plan.shrink < 8 && !Fits(plan.bytes_held) &&
         drawing.reduction / (plan.shrink * 2) >= 1.0 && BytesHeld(drawing, plan.shrink * 2) < plan.bytes_held) {
    plan.shrink *= 2;
    plan.bytes_held = BytesHeld(drawing, plan.shrink);
  }
  if (Fits(plan.bytes_held)) {
    plan.verdict = MemoryVerdict::kFits;
  } else if (!CopyFitsInMemory(drawing.copy_width, drawing.copy_height)) {
    plan.verdict = MemoryVerdict::kCopyTooLarge;
  } else {
    plan.verdict = MemoryVerdict::kPictureTooLarge;
  }
  return plan;
}

bool CopyFitsInMemory(int64_t width, int64_t height) { return Fits(SavingBytes(width, height)); }

}  // namespace fw
