#pragma once

// How much memory drawing a picture from a file takes, worked out from plain
// numbers before a pixel is decoded: the reduction the decoder is asked for,
// the bytes held at once, and whether they fit.

#include <cstdint>

namespace fw {

// The most memory the program may take while it draws and saves a picture:
// its peak resident size, the program itself included.
inline constexpr int64_t kMaxProgramBytes = int64_t{1} << 30;

// What a picture's decoder holds while it hands the picture over from top to
// bottom, as each was seen to behave here (libvips 8.14, sequential access).
enum class DecoderHolds {
  // A band of lines at a time: baseline JPEG, PNG without interlace, TIFF
  // (a strip, or a row of tiles).
  kLines,
  // Every DCT coefficient of the picture, whatever the reduction asked for:
  // progressive JPEG.
  kCoefficients,
  // The whole picture, bytes_per_pixel a pixel: interlaced PNG, WebP, HEIF,
  // GIF, JPEG XL.
  kWhole,
  // Any other decoder: the whole picture, at the most any was seen to take.
  kUnmeasured,
  // A vector picture: rendered whole, at the size it is drawn.
  kRendered,
};

// A picture's decoder, as far as memory goes.
struct Decoder {
  DecoderHolds holds = DecoderHolds::kUnmeasured;
  // kLines: bytes of a pixel as decoded. kWhole: bytes it holds a pixel of
  // the picture.
  int64_t bytes_per_pixel = 4;
  // kLines: how many lines it decodes at once (a TIFF strip).
  int64_t lines_at_once = 0;
  // kCoefficients: coefficients a pixel, over all colour components (1.5 for
  // colour with its chroma at half size each way).
  double coefficients_per_pixel = 0;
  // It can hand the picture over at 1/2, 1/4 or 1/8 of its size (JPEG).
  bool shrinks_on_load = false;
};

// One drawing of a whole picture into a new picture, the copy.
struct Drawing {
  // The picture's size as stored.
  int64_t picture_width = 0;
  int64_t picture_height = 0;
  Decoder decoder;
  // The picture's size over the copy's, by the side that shrinks most; below
  // 1 the copy is larger.
  double reduction = 1;
  int64_t copy_width = 0;
  int64_t copy_height = 0;
  // The decoder feeds the resampler line by line; otherwise the picture is
  // held decoded first (an enlargement, or a part of the picture).
  bool streamed = true;
};

enum class MemoryVerdict {
  kFits,
  // The copy alone takes more than the program may hold.
  kCopyTooLarge,
  // The copy fits, but not with what the picture's decoder holds.
  kPictureTooLarge,
};

struct DrawingPlan {
  // The decoder's reduction: 1, 2, 4 or 8.
  int shrink = 1;
  // The most bytes held at once, while drawing or while saving the copy,
  // beyond what the program takes itself.
  int64_t bytes_held = 0;
  MemoryVerdict verdict = MemoryVerdict::kFits;
};

// A side of `side` pixels as a decoder that shrinks by `shrink` hands it
// over: libjpeg rounds up.
inline int64_t ShrunkSide(int64_t side, int64_t shrink) { return (side + shrink - 1) / shrink; }

// The reduction the decoder is asked for, the bytes held at it, and whether
// the program stays within kMaxProgramBytes.
DrawingPlan PlanDrawing(const Drawing& drawing);

// True when a copy of width x height, drawn from a picture whose decoder
// holds next to nothing, fits in memory with everything it takes to save it.
bool CopyFitsInMemory(int64_t width, int64_t height);

}  // namespace fw
