#pragma once

// Picture files for tests: writing them with known content, and reading back
// what a saved file holds.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// An 8-bit sRGB colour; alpha 255 is opaque.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 255;
};

std::ostream& operator<<(std::ostream& out, const Colour& colour);

// The largest difference between the two colours in any of the four channels.
double MaxDifference(const Colour& x, const Colour& y);

// The blocks that TestPictureOptions::corner_marks puts in the stored top-left
// and top-right corners.
inline constexpr Colour kTopLeftMark{255, 0, 255};
inline constexpr Colour kTopRightMark{255, 255, 0};

struct TestPictureOptions {
  // The EXIF orientation tag to write (1 writes none). Raises when the format
  // does not keep it.
  int orientation = 1;
  // The left half fully transparent, and green underneath, a colour that no
  // correct drawing lets through; the right half at `opacity` (formats with
  // alpha).
  bool alpha = false;
  double opacity = 1.0;
  // CMYK pixels, made with libvips' built-in CMYK profile (JPEG, TIFF).
  bool cmyk = false;
  // 16 bits per channel (PNG, TIFF).
  bool sixteen_bit = false;
  // Detail that compresses poorly; otherwise smooth gradients (red growing
  // to the right, green downwards, blue 128).
  bool noise = true;
  // For the lossy formats.
  int quality = 90;
  // One flat colour instead of the content above; the default, with alpha 0,
  // stands for none.
  Colour fill{0, 0, 0, 0};
  // kTopLeftMark and kTopRightMark blocks, a quarter of each side, in the
  // stored top corners (before any orientation is applied).
  bool corner_marks = false;
  // The ICC profile, by libvips' built-in name ("srgb", "p3", "cmyk") or by
  // the path of a profile file, that the pixels are converted to and that is
  // embedded; empty embeds none.
  const char* profile = "";
  // Converts to `profile` with the perceptual intent instead of the relative
  // colorimetric one.
  bool perceptual = false;
  // A progressive JPEG, an interlaced PNG.
  bool interlaced = false;
};

// Writes a width x height picture to `file`, in the format its extension names
// (.jpg/.jpeg, .png, .tif, .webp, .gif, .heic, .avif). Throws on failure.
void WriteTestPicture(const std::filesystem::path& file, int width, int height, const TestPictureOptions& options = {});

// Writes to `file` a CMYK colour profile that offers only the perceptual
// intent, as Ghostscript's ps_cmyk.icc does, and whose inks differ from those
// of libvips' built-in CMYK profile, so that colours read through that one
// instead come out wrong: the built-in profile with its black ink reversed
// and the tables of its other intents renamed.
void WritePerceptualOnlyCmykProfile(const std::filesystem::path& file);

// Writes a drawing of width x height points, black on its left half and
// white on its right, as SVG or PDF by the extension of `file`.
void WriteTwoToneDrawing(const std::filesystem::path& file, int width, int height);

struct PictureInfo {
  int width = 0;
  int height = 0;
  int bands = 0;
  std::string loader;          // libvips' decoder, e.g. "jpegload"
  std::string interpretation;  // e.g. "srgb", "cmyk", "b-w"
  int orientation = 1;         // the EXIF orientation tag; 1 when there is none
};

// What the file holds, as stored (no orientation applied). Throws when it is
// not a picture.
PictureInfo ReadPictureInfo(const std::filesystem::path& file);

// The pixel at (x, y) and the mean of a rectangle of the file's pixels as
// stored, in 8-bit sRGB (no colour profile applied); alpha 255 when the file
// has none. Throw when the file is not a picture or the place is outside it.
Colour PixelAt(const std::filesystem::path& file, int x, int y);
Colour MeanColour(const std::filesystem::path& file, int left, int top, int width, int height);
// Every pixel of row y of the file's pixels as stored, from the left, in the
// same terms.
std::vector<Colour> PixelRow(const std::filesystem::path& file, int y);

// The 64 values of quantisation table `table` of the JPEG `file`, row by row
// (as the encoder chose them: all 1 at quality 100, all 255 at libjpeg's
// quality 1 with baseline tables). Throws when the file is no JPEG or has no
// such table.
std::vector<int> JpegQuantTable(const std::filesystem::path& file, int table = 0);

// Makes the header of the JPEG or PNG `file` claim width x height pixels,
// leaving the rest as it was: a small file that opens as a huge picture.
// Throws for other files.
void ClaimPictureSize(const std::filesystem::path& file, int width, int height);

}  // namespace testing_support
