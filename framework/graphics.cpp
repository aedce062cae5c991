#include "framework/graphics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "framework/drawing_memory.h"
#include "framework/exceptions.h"
#include "framework/picture.h"
#include "framework/picture_decoding.h"
#include "framework/picture_library.h"
#include "framework/picture_vips.h"
#include "framework/pixel_operations.h"

namespace fw {

namespace {

using vips::VImage;

// Drawing the whole of `from`, smaller by `reduction`, into `to`, as far as
// memory goes.
Drawing DrawingOf(const Picture& from, const Picture& to, double reduction, bool streamed) {
  const Picture::Native source(from);
  Drawing drawing;
  drawing.reduction = reduction;
  drawing.copy_width = to.Width();
  drawing.copy_height = to.Height();
  if (const VImage& held = source.Held(); !held.is_null()) {
    // Held already, and drawn from where they are.
    drawing.picture_width = held.width();
    drawing.picture_height = held.height();
    drawing.decoder.holds = DecoderHolds::kWhole;
    drawing.decoder.bytes_per_pixel = held.bands();
  } else if (const PictureFile* file = source.File()) {
    drawing.picture_width = file->StoredWidth();
    drawing.picture_height = file->StoredHeight();
    drawing.decoder = file->decoder;
    drawing.streamed = streamed;
  } else {
    // A new picture's transparency is made as it is read.
    drawing.decoder.holds = DecoderHolds::kLines;
  }
  return drawing;
}

// The decoder's reduction for drawing `from` into `to`. Raises when the
// drawing would take more memory than the program may; nothing is decoded
// before.
int CheckDrawingSize(const Picture& from, const Picture& to, double reduction, bool streamed, int32_t dw, int32_t dh) {
  const DrawingPlan plan = PlanDrawing(DrawingOf(from, to, reduction, streamed));
  if (plan.verdict == MemoryVerdict::kFits) return plan.shrink;
  const std::filesystem::path& file = Picture::Native(from).FilePath();
  const std::string at = " at " + std::to_string(dw) + " x " + std::to_string(dh) + " pixels";
  if (plan.verdict == MemoryVerdict::kCopyTooLarge) {
    throw IOException("draw", file,
                      "a picture of " + std::to_string(to.Width()) + " x " + std::to_string(to.Height()) +
                          " pixels is too large to hold in memory");
  }
  throw IOException("draw", file,
                    "the picture is too large (" + std::to_string(from.Width()) + " x " +
                        std::to_string(from.Height()) + " pixels) to hold in memory while it is drawn" + at);
}

// The scale to draw a drawing at when it is reduced by `reduction` into a
// picture of `drawn_pixels`: the copy's own. Drawn at its own size first, a
// page with one filter took minutes and most of a gigabyte, and a small
// drawing enlarged afterwards came out blurred. Enlarging a part of a
// drawing draws all of it, so it is drawn no larger than the picture it
// goes into.
double VectorScale(const Picture& picture, double reduction, int64_t drawn_pixels) {
  const double largest = std::sqrt(double(drawn_pixels) / (double(picture.Width()) * picture.Height()));
  return std::min(1.0 / reduction, std::max(1.0, largest));
}

// The source rectangle of `picture`, at the resolution its pixels are held.
// What lies beyond the picture's edges is transparent.
VImage SourceRegion(const Picture& picture, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const Reading& reading) {
  const Picture::Native native(picture);
  if (native.Blank()) return Transparent(sw, sh);
  VImage seen = native.Seen(reading);
  if (sx == 0 && sy == 0 && sw == picture.Width() && sh == picture.Height()) return seen;

  const double kx = double(seen.width()) / picture.Width();
  const double ky = double(seen.height()) / picture.Height();
  const int left = int(std::floor(sx * kx));
  const int top = int(std::floor(sy * ky));
  const int width = std::max(1, int(std::ceil((double(sx) + sw) * kx)) - left);
  const int height = std::max(1, int(std::ceil((double(sy) + sh) * ky)) - top);
  if (left >= 0 && top >= 0 && left + width <= seen.width() && top + height <= seen.height()) {
    return seen.crop(left, top, width, height);
  }
  return WithAlpha(seen).embed(-left, -top, width, height,
                               VImage::option()->set("background", std::vector<double>{0, 0, 0, 0}));
}

}  // namespace

Graphics::Graphics(std::weak_ptr<Picture> target) : target_(std::move(target)) {}

void Graphics::DrawPicture(const std::shared_ptr<Picture>& source, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  if (!source) throw NilObjectException();
  const std::shared_ptr<Picture> target = target_.lock();
  if (!target) throw NilObjectException();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  StartLibrary();

  const Picture::Native to(*target);
  const Picture::Native from(*source);
  const double reduction = std::min(double(sw) / dw, double(sh) / dh);
  // A file's picture drawn whole and smaller for the first time, the way
  // every copy is made, streams; enlarging reads around each pixel, so it
  // works on the decoded picture.
  const bool whole = sx == 0 && sy == 0 && sw == source->Width() && sh == source->Height();
  const bool streamed = whole && from.Held().is_null() && from.File() != nullptr && dw <= sw && dh <= sh;
  Reading reading;
  reading.shrink = CheckDrawingSize(*source, *target, reduction, streamed, dw, dh);
  if (from.File() != nullptr && from.File()->Vector()) {
    reading.scale = VectorScale(*source, reduction, int64_t{target->Width()} * target->Height());
  }
  try {
    VImage scaled =
        streamed ? from.DecodeReduced(dw, dh, reading) : Resize(SourceRegion(*source, sx, sy, sw, sh, reading), dw, dh);
    const bool covers = dx == 0 && dy == 0 && dw == target->Width() && dh == target->Height();
    VImage drawn = covers && (to.Blank() || !HasAlpha(scaled)) ? scaled : Composite(to.FullSize(), scaled, dx, dy);
    to.KeepDrawn(drawn, from.Permissions());
  } catch (const vips::VError& error) {
    throw IOException("draw", from.FilePath(), TakeLibraryMessage(error));
  }
}

}  // namespace fw
