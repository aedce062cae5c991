#include "framework/pixel_operations.h"

#include <algorithm>
#include <vector>

namespace fw {

namespace {

using vips::VImage;

// Lanczos3's kernel grows with the reduction, and libvips refuses kernels past
// a few hundred points. Beyond twice this factor a box filter takes the
// integer part first; a Lanczos3 pass of 32x or more after it looks the same.
constexpr double kLanczosReductionGap = 32.0;

}  // namespace

bool HasAlpha(const VImage& image) { return image.bands() == 4; }

VImage WithAlpha(const VImage& image) { return HasAlpha(image) ? image : image.bandjoin_const({255}); }

VImage Transparent(int width, int height) {
  return VImage::black(width, height, VImage::option()->set("bands", 4))
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Turning pixels held in memory is cheap; turning them while they are
// decoded is not possible.
VImage AsSeen(const VImage& pixels, int orientation) {
  if (orientation == 1) return pixels;
  VImage image = pixels.copy();
  image.set(VIPS_META_ORIENTATION, orientation);
  return image.autorot();
}

VImage Resize(VImage image, int width, int height) {
  // Resampling colour and alpha apart would bleed the colour of transparent
  // pixels into the edges of the opaque ones.
  const bool alpha = HasAlpha(image);
  if (alpha) image = image.premultiply();

  const double hshrink = std::max(1.0, double(image.width()) / width);
  const double vshrink = std::max(1.0, double(image.height()) / height);
  if (hshrink > 1.0 || vshrink > 1.0) {
    image = image.reduce(hshrink, vshrink,
                         VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", kLanczosReductionGap));
  }

  if (image.width() < width || image.height() < height) {
    // libvips' own enlargement puts output pixel X at input X / s, half an
    // output pixel off; this offset makes it sample (X + 0.5) / s - 0.5, so
    // the pixel centres of both pictures line up.
    const double sx = double(width) / image.width();
    const double sy = double(height) / image.height();
    image = image.affine({sx, 0, 0, sy}, VImage::option()
                                             ->set("interpolate", vips::VInterpolate::new_from_name("bicubic"))
                                             ->set("oarea", std::vector<int>{0, 0, width, height})
                                             ->set("idx", 0.5 * (1 - 1 / sx))
                                             ->set("idy", 0.5 * (1 - 1 / sy))
                                             ->set("extend", VIPS_EXTEND_COPY));
  }

  // Rounding in the steps above may leave a pixel too many or too few.
  if (image.width() != width || image.height() != height) {
    image = image.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  if (alpha) image = image.unpremultiply() + 0.5;  // the cast below truncates
  return image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
}

VImage Composite(const VImage& base, const VImage& overlay, int32_t x, int32_t y) {
  VImage placed = WithAlpha(overlay).embed(x, y, base.width(), base.height(),
                                           VImage::option()->set("background", std::vector<double>{0, 0, 0, 0}));
  VImage result = WithAlpha(base).composite2(placed, VIPS_BLEND_MODE_OVER);
  return HasAlpha(base) ? result : result.extract_band(0, VImage::option()->set("n", 3));
}

}  // namespace fw
