#include "framework/colour_conversion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/picture_library.h"

namespace fw {

namespace {

using vips::VImage;

// Alpha as 8 bits. It is kept away from the colour conversion, whose 8-bit
// output clipped a 16-bit alpha instead of scaling it (libvips 8.14).
VImage Alpha8(const VImage& alpha, VipsInterpretation interpretation) {
  if (alpha.format() == VIPS_FORMAT_UCHAR) return alpha;
  const double max = alpha.format() == VIPS_FORMAT_USHORT || interpretation == VIPS_INTERPRETATION_RGB16 ||
                             interpretation == VIPS_INTERPRETATION_GREY16
                         ? 65535.0
                         : 255.0;
  return (alpha * (255.0 / max) + 0.5).cast(VIPS_FORMAT_UCHAR);
}

// The four-letter signatures of the tags in the ICC profile `profile`; none
// when its tag table cannot be read.
std::vector<std::string_view> ProfileTags(std::string_view profile) {
  constexpr size_t kHeaderSize = 128;
  constexpr size_t kEntrySize = 12;  // signature, offset, size
  auto big32 = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(profile[at + i]);
    return value;
  };
  if (profile.size() < kHeaderSize + 4) return {};
  const uint32_t count = big32(kHeaderSize);
  if (count > (profile.size() - kHeaderSize - 4) / kEntrySize) return {};
  std::vector<std::string_view> tags;
  for (size_t i = 0; i < count; ++i) tags.push_back(profile.substr(kHeaderSize + 4 + i * kEntrySize, 4));
  return tags;
}

// The intent to read colours through the ICC profile `profile` with.
// libvips reads with the relative colorimetric intent, and for a profile that
// lacks it quietly uses its own fallback profile instead: the CMYK profile of
// Ghostscript, which has only the perceptual intent, gave dark, muddy copies.
// A profile offers an intent, as lcms decides, when it has that intent's
// table (A2B0 perceptual, A2B1 relative colorimetric, A2B2 saturation) or is
// made of a matrix and curves, which serve every intent.
VipsIntent InputIntent(std::string_view profile) {
  const std::vector<std::string_view> tags = ProfileTags(profile);
  // A profile that cannot be read is left to libvips as it is.
  if (tags.empty()) return VIPS_INTENT_RELATIVE;
  auto has = [&](std::string_view tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); };
  const std::string_view colour_space = profile.substr(16, 4);
  const bool matrix_shaper =
      (colour_space == "GRAY" && has("kTRC")) || (colour_space == "RGB " && has("rXYZ") && has("gXYZ") && has("bXYZ") &&
                                                  has("rTRC") && has("gTRC") && has("bTRC"));
  if (matrix_shaper || has("A2B1")) return VIPS_INTENT_RELATIVE;
  if (has("A2B0")) return VIPS_INTENT_PERCEPTUAL;
  if (has("A2B2")) return VIPS_INTENT_SATURATION;
  return VIPS_INTENT_RELATIVE;
}

// The intent to read `image`'s colours with: one its own profile offers.
VipsIntent EmbeddedProfileIntent(const VImage& image) {
  if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return VIPS_INTENT_RELATIVE;
  size_t size = 0;
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
  return InputIntent(std::string_view(static_cast<const char*>(data), size));
}

}  // namespace

// Decoders hand over what the file holds: CMYK, 16 bits, grey, a colour
// profile of its own. Everything after works on 8-bit sRGB.
VImage ToSrgb8(VImage image) {
  const VipsInterpretation interpretation = image.interpretation();
  VImage alpha;
  if (image.has_alpha()) {
    alpha = Alpha8(image[image.bands() - 1], interpretation);
    image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
  }
  const bool cmyk = interpretation == VIPS_INTERPRETATION_CMYK;
  if (cmyk || image.get_typeof(VIPS_META_ICC_NAME) != 0) {
    try {
      const VipsIntent intent = EmbeddedProfileIntent(image);
      vips::VOption* options =
          VImage::option()->set("embedded", true)->set("input_profile", cmyk ? "cmyk" : "srgb")->set("depth", 8);
      if (intent != VIPS_INTENT_RELATIVE) options->set("intent", intent);
      image = image.icc_transform("srgb", options);
    } catch (const vips::VError& error) {
      // A damaged profile: the plain conversion below is the best left.
      TakeLibraryMessage(error);
    }
  }
  try {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  } catch (const vips::VError& error) {
    // Bands of no known colour space: taken as grey or as RGB below.
    TakeLibraryMessage(error);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.bands() < 3) image = VImage::bandjoin({image[0], image[0], image[0]});
  if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
  if (!alpha.is_null()) image = image.bandjoin(alpha);
  return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace fw
