#include "framework/picture_decoding.h"

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "framework/colour_conversion.h"
#include "framework/exceptions.h"
#include "framework/jpeg_end_marker.h"
#include "framework/picture_internal.h"
#include "framework/picture_library.h"
#include "framework/pixel_operations.h"
#include "framework/tiff_layout.h"

namespace fw {

namespace {

using vips::VImage;

// A row of JPEG blocks, with colour at half height.
constexpr int64_t kJpegLinesAtOnce = 16;

VImage LoadFile(const std::filesystem::path& file, vips::VOption* options) {
  // By name, libvips takes a trailing "[...]" for load options; by source,
  // it takes the name as it is, but not every decoder reads from a source.
  if (!file.native().empty() && file.native().back() == ']') {
    return VImage::new_from_source(vips::VSource::new_from_file(file.c_str()), "", options);
  }
  return VImage::new_from_file(file.c_str(), options);
}

// Raises when a picture of width x height, as seen, holds more pixels than
// the framework decodes.
void CheckPictureSize(const std::filesystem::path& file, int width, int height) {
  if (int64_t{width} * height <= kMaxPicturePixels) return;
  throw IOException("read", file,
                    "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)");
}

FileStamp StampOf(const struct stat& status) {
  return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size),
          int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return {};
  return StampOf(status);
}

// Raises the failure to read `file`. A file replaced or rewritten since its
// header was read fails in as many ways as there are files, most of them
// puzzling ("images do not match between header and load"): that it changed
// is what the person must hear.
[[noreturn]] void RaiseUnreadable(const PictureFile& file, const std::string& reason) {
  if (StampOf(file.path) != file.stamp) throw IOException("read", file.path, "the file changed while it was read");
  throw IOException("read", file.path, reason);
}

// Decoders that hold the whole picture, and the bytes a pixel each was seen
// to take here on 8-bit pictures of 9 and 36 megapixels (peak resident size
// over pixels); deeper samples take as many times more.
struct WholeDecoder {
  const char* loader;
  int64_t bytes_per_pixel;
};
constexpr WholeDecoder kWholeDecoders[] = {
    {"webpload", 10},  // 8.2; 9.2 lossless, its file read whole
    {"heifload", 8},   // 7.2 HEIC, 7.5 AVIF
    {"gifload", 5},    // 4.9
    {"jxlload", 7},    // 6.0
};

// What the decoder of `file`, whose header is read, holds while it decodes.
Decoder DecoderOf(const VImage& header, const std::filesystem::path& file) {
  const int64_t sample_bytes = int64_t(vips_format_sizeof(header.format()));
  Decoder decoder;
  decoder.bytes_per_pixel = header.bands() * sample_bytes;
  const std::string loader = header.get_string(VIPS_META_LOADER);
  auto loaded_by = [&](const char* name) { return loader.rfind(name, 0) == 0; };
  auto flagged = [&](const char* field) { return header.get_typeof(field) != 0 && header.get_int(field) != 0; };
  if (loaded_by("jpegload")) {
    decoder.shrinks_on_load = true;
    if (flagged("jpeg-multiscan")) {
      // Colour at half size each way adds half as many coefficients again;
      // any other sampling is counted at full size.
      const bool halved = header.bands() == 3 && header.get_typeof("jpeg-chroma-subsample") != 0 &&
                          std::string(header.get_string("jpeg-chroma-subsample")) == "4:2:0";
      decoder.holds = DecoderHolds::kCoefficients;
      decoder.coefficients_per_pixel = halved ? 1.5 : header.bands();
    } else {
      decoder.holds = DecoderHolds::kLines;
      decoder.lines_at_once = kJpegLinesAtOnce;
    }
  } else if (loaded_by("pngload")) {
    decoder.holds = flagged("interlaced") ? DecoderHolds::kWhole : DecoderHolds::kLines;
    decoder.lines_at_once = 1;
  } else if (loaded_by("tiffload")) {
    // One compressed strip can hold the whole picture.
    decoder.lines_at_once = TiffLinesDecodedAtOnce(file);
    if (decoder.lines_at_once > 0) decoder.holds = DecoderHolds::kLines;
  } else if (loaded_by("svgload") || loaded_by("pdfload")) {
    decoder.holds = DecoderHolds::kRendered;
  } else if (loaded_by("ppmload")) {
    // The file is mapped into memory, and read whole.
    decoder.holds = DecoderHolds::kWhole;
  }
  for (const WholeDecoder& whole : kWholeDecoders) {
    if (!loaded_by(whole.loader)) continue;
    decoder.holds = DecoderHolds::kWhole;
    decoder.bytes_per_pixel = whole.bytes_per_pixel * sample_bytes;
  }
  return decoder;
}

// Finishes a pass over a file's pixels by holding its result in memory.
VImage HoldDecoded(const PictureFile& file, const VImage& image) {
  // libvips 8.14 sometimes finishes a pass run on several threads as if
  // all went well when one of them failed, a decoder that ran out of data
  // included; the failure's message is left behind all the same.
  vips_error_clear();
  VImage held = image.copy_memory();
  if (!OnlyHarmlessRemarks(vips_error_buffer())) {
    RaiseUnreadable(file, TakeLibraryMessage(vips_error_buffer()));
  }
  vips_error_clear();
  return held;
}

// True when `image` has the size `file` hands over, read as `reading` says.
bool HandsOver(const PictureFile& file, const Reading& reading, const VImage& image) {
  if (file.Vector()) {
    return std::abs(image.width() - file.StoredWidth() * reading.scale) <= 1 &&
           std::abs(image.height() - file.StoredHeight() * reading.scale) <= 1;
  }
  return image.width() == ShrunkSide(file.StoredWidth(), reading.shrink) &&
         image.height() == ShrunkSide(file.StoredHeight(), reading.shrink);
}

// Opens the file's pixels for one pass from top to bottom, as `reading`
// says. A JPEG is read from `end_marked` when given.
VImage OpenPixels(const PictureFile& file, const Reading& reading, const vips::VSource* end_marked = nullptr) {
  // A file cut short would otherwise decode with grey where its data ends,
  // and that grey would be saved as if it were the picture. With the end
  // marker added, the decoder's remark that the marker came too early is
  // what tells; libjpeg makes only its first remark, which may be a harmless
  // one, so there any remark ends the pass.
  const VipsFailOn fail_on = end_marked ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_TRUNCATED;
  auto options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", fail_on);
  if (reading.shrink > 1) options->set("shrink", reading.shrink);
  if (file.Vector()) options->set("scale", reading.scale);
  VImage image = end_marked ? VImage::jpegload_source(*end_marked, options) : LoadFile(file.path, options);
  // The file may have changed since its header was read: another picture
  // would be squashed into this one's shape, or take memory never counted.
  CheckPictureSize(file.path, file.Turned() ? image.height() : image.width(),
                   file.Turned() ? image.width() : image.height());
  if (!HandsOver(file, reading, image)) {
    throw IOException("read", file.path,
                      "the file changed while it was read (its picture is no longer " + std::to_string(file.width) +
                          " x " + std::to_string(file.height) + " pixels)");
  }
  return image;
}

// Decodes the file's pixels in one pass, `finish` making of them the pixels
// that are held. A JPEG without its end marker is read first with the marker
// added. Should that fail, the file is read as it is, and fails as such a
// file does, with the reason the decoder gives for it: the pass with the
// marker fails on any remark, harmless ones included.
template <class Finish>
VImage DecodeOnce(const PictureFile& file, const Reading& reading, Finish finish) {
  if (file.jpeg) {
    if (const std::optional<vips::VSource> end_marked = WithEndMarker(file.path)) {
      try {
        return HoldDecoded(file, finish(OpenPixels(file, reading, &*end_marked)));
      } catch (const vips::VError&) {
        vips_error_clear();
      } catch (const IOException&) {
        vips_error_clear();
      }
    }
  }
  return HoldDecoded(file, finish(OpenPixels(file, reading)));
}

}  // namespace

std::optional<PictureFile> ReadPictureHeader(const std::filesystem::path& path) {
  struct stat status {};
  // A pipe or a device would be read forever, or block.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  StartLibrary();
  try {
    VImage header = LoadFile(path, VImage::option());
    PictureFile file;
    file.path = path;
    file.stamp = StampOf(status);
    file.permissions = unsigned(status.st_mode & 0777);
    file.decoder = DecoderOf(header, path);
    file.jpeg = std::string(header.get_string(VIPS_META_LOADER)).rfind("jpegload", 0) == 0;
    if (header.get_typeof(VIPS_META_ORIENTATION) != 0) {
      const int orientation = header.get_int(VIPS_META_ORIENTATION);
      if (orientation >= 1 && orientation <= 8) file.orientation = orientation;
    }
    file.width = file.Turned() ? header.height() : header.width();
    file.height = file.Turned() ? header.width() : header.height();
    // A picture, just one too large to hold: the person must hear of it,
    // where a file that is no picture is passed over.
    CheckPictureSize(path, file.width, file.height);
    return file;
  } catch (const vips::VError& error) {
    TakeLibraryMessage(error);
    return std::nullopt;
  }
}

VImage DecodePicture(const PictureFile& file, const Reading& reading) {
  try {
    return DecodeOnce(file, reading, [](const VImage& image) { return ToSrgb8(image); });
  } catch (const vips::VError& error) {
    RaiseUnreadable(file, TakeLibraryMessage(error));
  }
}

VImage DecodePictureReduced(const PictureFile& file, int32_t width, int32_t height, const Reading& reading) {
  const int stored_width = file.Turned() ? height : width;
  const int stored_height = file.Turned() ? width : height;
  try {
    return DecodeOnce(file, reading, [&](const VImage& image) {
      // Plain 8-bit grey or colour is resampled as it is stored and converted
      // to sRGB afterwards, on a fraction of the pixels. The rest is converted
      // first.
      const bool plain = image.format() == VIPS_FORMAT_UCHAR && (image.bands() == 1 || image.bands() == 3) &&
                         image.interpretation() != VIPS_INTERPRETATION_CMYK;
      return plain ? ToSrgb8(Resize(image, stored_width, stored_height))
                   : Resize(ToSrgb8(image), stored_width, stored_height);
    });
  } catch (const vips::VError& error) {
    // Decoding runs inside this pass: its failures are the file's.
    RaiseUnreadable(file, TakeLibraryMessage(error));
  }
}

}  // namespace fw
