#pragma once

// The framework's own ways into pictures, for the framework's .cpp files (and
// tests). Plain C++ on purpose: nothing of the picture library shows here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "framework/picture.h"

namespace fw {

// The largest picture, in pixels, that a file may hold: 2^28, 16384 x 16384
// or a 268-megapixel panorama. Far beyond any camera, yet a small file that
// claims more (a decompression bomb) is refused before a single pixel is
// decoded, since holding it would take gigabytes.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

// The picture in `path`, or nil when there is none the framework can decode
// there: a missing file, a folder, a file that cannot be read or is not a
// picture, a picture whose header is damaged. Raises IOException "Cannot
// read \"<path>\": the picture is too large (W x H pixels)" for one that
// holds more than kMaxPicturePixels pixels. Only the header is read here; the
// pixels are decoded when first needed, and a file cut short raises
// IOException then.
std::shared_ptr<Picture> OpenPictureFile(const std::filesystem::path& path);

// A picture's pixels as 8-bit sRGB red, green, blue and alpha, row by row
// from the top left, not premultiplied.
struct RgbaPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// The picture's pixels, Width() x Height(), as a person sees it. Raises
// IOException when a picture from a file cannot be decoded.
RgbaPixels PictureToRgba(const Picture& picture);

}  // namespace fw
