#pragma once

// Operations on pixels held as 8-bit sRGB with 3 bands (opaque) or 4 (with
// alpha), the form every picture takes once decoded. For the framework's .cpp
// files that draw and save pictures.

#include <cstdint>
#include <vips/vips8>

namespace fw {

// True when `image` has an alpha band.
bool HasAlpha(const vips::VImage& image);
// `image` with an alpha band, opaque where it had none.
vips::VImage WithAlpha(const vips::VImage& image);
// A transparent picture of width x height.
vips::VImage Transparent(int width, int height);

// `pixels`, stored to be turned as the EXIF `orientation` (1 to 8) says, as a
// person sees them. They must be held in memory unless `orientation` is 1.
vips::VImage AsSeen(const vips::VImage& pixels, int orientation);

// `image` scaled to exactly width x height, each axis on its own, with a
// high-quality filter, and as 8 bits.
vips::VImage Resize(vips::VImage image, int width, int height);

// `overlay` laid over `base` with its top left corner at (x, y); the result
// has alpha when `base` has.
vips::VImage Composite(const vips::VImage& base, const vips::VImage& overlay, int32_t x, int32_t y);

}  // namespace fw
