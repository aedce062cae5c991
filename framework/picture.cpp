#include "framework/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "framework/atomic_file.h"
#include "framework/colour_conversion.h"
#include "framework/drawing_memory.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/jpeg_end_marker.h"
#include "framework/picture_impl.h"
#include "framework/picture_internal.h"
#include "framework/picture_library.h"
#include "framework/pixel_operations.h"
#include "framework/tiff_layout.h"

namespace fw {

namespace {

using vips::VImage;

constexpr int kDefaultJpegQuality = 80;
// A row of JPEG blocks, with colour at half height.
constexpr int64_t kJpegLinesAtOnce = 16;

// ---- Reading files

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

bool Turned(int orientation) { return orientation >= 5; }

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return {};
  return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size),
          int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Raises the failure to read `picture`'s file. A file replaced or rewritten
// since its header was read fails in as many ways as there are files, most
// of them puzzling ("images do not match between header and load"): that it
// changed is what the person must hear.
[[noreturn]] void RaiseUnreadable(const Picture::Impl& picture, const std::string& reason) {
  if (StampOf(picture.file) != picture.stamp) throw IOException("read", picture.file, "the file changed while it was read");
  throw IOException("read", picture.file, reason);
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

// The size of `picture` as its file stores it, before it is turned.
int64_t StoredWidth(const Picture::Impl& picture) {
  return Turned(picture.orientation) ? picture.height : picture.width;
}
int64_t StoredHeight(const Picture::Impl& picture) {
  return Turned(picture.orientation) ? picture.width : picture.height;
}

// Drawing the whole of `from`, smaller by `reduction`, into `to`, as far as
// memory goes.
Drawing DrawingOf(const Picture::Impl& from, const Picture::Impl& to, double reduction, bool streamed) {
  Drawing drawing;
  drawing.reduction = reduction;
  drawing.copy_width = to.width;
  drawing.copy_height = to.height;
  if (!from.pixels.is_null()) {
    // Held already, and drawn from where they are.
    drawing.picture_width = from.pixels.width();
    drawing.picture_height = from.pixels.height();
    drawing.decoder.holds = DecoderHolds::kWhole;
    drawing.decoder.bytes_per_pixel = from.pixels.bands();
  } else if (from.file.empty()) {
    // A new picture's transparency is made as it is read.
    drawing.decoder.holds = DecoderHolds::kLines;
  } else {
    drawing.picture_width = StoredWidth(from);
    drawing.picture_height = StoredHeight(from);
    drawing.decoder = from.decoder;
    drawing.streamed = streamed;
  }
  return drawing;
}

// The decoder's reduction for drawing `from` into `to`. Raises when the
// drawing would take more memory than the program may; nothing is decoded
// before.
int CheckDrawingSize(const Picture::Impl& from, const Picture::Impl& to, double reduction, bool streamed,
                     int32_t dw, int32_t dh) {
  const DrawingPlan plan = PlanDrawing(DrawingOf(from, to, reduction, streamed));
  if (plan.verdict == MemoryVerdict::kFits) return plan.shrink;
  const std::string at = " at " + std::to_string(dw) + " x " + std::to_string(dh) + " pixels";
  if (plan.verdict == MemoryVerdict::kCopyTooLarge) {
    throw IOException("draw", from.file,
                      "a picture of " + std::to_string(to.width) + " x " + std::to_string(to.height) +
                          " pixels is too large to hold in memory");
  }
  throw IOException("draw", from.file,
                    "the picture is too large (" + std::to_string(from.width) + " x " + std::to_string(from.height) +
                        " pixels) to hold in memory while it is drawn" + at);
}

// Finishes a pass over a file's pixels by holding its result in memory.
VImage HoldDecoded(const Picture::Impl& picture, const VImage& image) {
  // libvips 8.14 sometimes finishes a pass run on several threads as if
  // all went well when one of them failed, a decoder that ran out of data
  // included; the failure's message is left behind all the same.
  vips_error_clear();
  VImage held = image.copy_memory();
  if (!OnlyHarmlessRemarks(vips_error_buffer())) {
    RaiseUnreadable(picture, TakeLibraryMessage(vips_error_buffer()));
  }
  vips_error_clear();
  return held;
}

// The scale to draw a drawing at when it is reduced by `reduction` into a
// picture of `drawn_pixels`: the copy's own. Drawn at its own size first, a
// page with one filter took minutes and most of a gigabyte, and a small
// drawing enlarged afterwards came out blurred. Enlarging a part of a
// drawing draws all of it, so it is drawn no larger than the picture it
// goes into.
double VectorScale(const Picture::Impl& picture, double reduction, int64_t drawn_pixels) {
  const double largest = std::sqrt(double(drawn_pixels) / (double(picture.width) * picture.height));
  return std::min(1.0 / reduction, std::max(1.0, largest));
}

// How a file's pixels are read for one drawing: at 1/shrink of their size
// (the JPEG decoder's 1/2, 1/4 or 1/8), and a drawing rendered at `scale`.
struct Reading {
  int shrink = 1;
  double scale = 1;
};

// The size `picture`'s file hands over, read as `reading` says.
bool HandsOver(const Picture::Impl& picture, const Reading& reading, const VImage& image) {
  if (picture.vector) {
    return std::abs(image.width() - StoredWidth(picture) * reading.scale) <= 1 &&
           std::abs(image.height() - StoredHeight(picture) * reading.scale) <= 1;
  }
  return image.width() == (StoredWidth(picture) + reading.shrink - 1) / reading.shrink &&
         image.height() == (StoredHeight(picture) + reading.shrink - 1) / reading.shrink;
}

// Opens the file's pixels for one pass from top to bottom, as `reading`
// says. A JPEG is read from `end_marked` when given.
VImage OpenPixels(const Picture::Impl& picture, const Reading& reading, const vips::VSource* end_marked = nullptr) {
  // A file cut short would otherwise decode with grey where its data ends,
  // and that grey would be saved as if it were the picture. With the end
  // marker added, the decoder's remark that the marker came too early is
  // what tells; libjpeg makes only its first remark, which may be a harmless
  // one, so there any remark ends the pass.
  const VipsFailOn fail_on = end_marked ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_TRUNCATED;
  auto options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", fail_on);
  if (reading.shrink > 1) options->set("shrink", reading.shrink);
  if (picture.vector) options->set("scale", reading.scale);
  VImage image = end_marked ? VImage::jpegload_source(*end_marked, options) : LoadFile(picture.file, options);
  // The file may have changed since its header was read: another picture
  // would be squashed into this one's shape, or take memory never counted.
  const bool turned = Turned(picture.orientation);
  CheckPictureSize(picture.file, turned ? image.height() : image.width(), turned ? image.width() : image.height());
  if (!HandsOver(picture, reading, image)) {
    throw IOException("read", picture.file,
                      "the file changed while it was read (its picture is no longer " + std::to_string(picture.width) +
                          " x " + std::to_string(picture.height) + " pixels)");
  }
  return image;
}

// Decodes the file's pixels in one pass, `finish` making of them the pixels
// the picture holds. A JPEG without its end marker is read first with the
// marker added. Should that fail, the file is read as it is, and fails as
// such a file does, with the reason the decoder gives for it: the pass with
// the marker fails on any remark, harmless ones included.
template <class Finish>
void DecodeOnce(Picture::Impl& picture, const Reading& reading, Finish finish) {
  if (picture.jpeg) {
    if (const std::optional<vips::VSource> end_marked = WithEndMarker(picture.file)) {
      try {
        picture.pixels = HoldDecoded(picture, finish(OpenPixels(picture, reading, &*end_marked)));
        return;
      } catch (const vips::VError&) {
        vips_error_clear();
      } catch (const IOException&) {
        vips_error_clear();
      }
    }
  }
  picture.pixels = HoldDecoded(picture, finish(OpenPixels(picture, reading)));
}

// Decodes the file's pixels, once: later calls find them held.
void Decode(Picture::Impl& picture, const Reading& reading) {
  if (!picture.pixels.is_null() || picture.file.empty()) return;
  try {
    DecodeOnce(picture, reading, [](const VImage& image) { return ToSrgb8(image); });
  } catch (const vips::VError& error) {
    RaiseUnreadable(picture, TakeLibraryMessage(error));
  }
}

// The held pixels as a person sees them.
VImage Seen(const Picture::Impl& picture) { return AsSeen(picture.pixels, picture.orientation); }

// Decodes a file's picture straight to width x height (as a person sees it),
// in one pass: the decoder feeds the resampler line by line, so the picture
// is never held at its full size. The picture keeps these pixels, as it
// keeps any it decoded at a reduced size, and they are returned as seen.
VImage DecodeReduced(Picture::Impl& picture, int width, int height, const Reading& reading) try {
  const bool turned = Turned(picture.orientation);
  const int stored_width = turned ? height : width;
  const int stored_height = turned ? width : height;
  DecodeOnce(picture, reading, [&](const VImage& image) {
    // Plain 8-bit grey or colour is resampled as it is stored and converted
    // to sRGB afterwards, on a fraction of the pixels. The rest is converted
    // first.
    const bool plain = image.format() == VIPS_FORMAT_UCHAR && (image.bands() == 1 || image.bands() == 3) &&
                       image.interpretation() != VIPS_INTERPRETATION_CMYK;
    return plain ? ToSrgb8(Resize(image, stored_width, stored_height))
                 : Resize(ToSrgb8(image), stored_width, stored_height);
  });
  return Seen(picture);
} catch (const vips::VError& error) {
  // Decoding runs inside this pass: its failures are the file's.
  RaiseUnreadable(picture, TakeLibraryMessage(error));
}

// The picture's pixels as a person sees them, at the picture's size.
VImage FullSize(Picture::Impl& picture) {
  if (picture.IsBlank()) return Transparent(picture.width, picture.height);
  Decode(picture, Reading{});
  VImage image = Seen(picture);
  if (image.width() != picture.width || image.height() != picture.height) {
    image = Resize(image, picture.width, picture.height);
  }
  return image;
}

// The source rectangle of `picture`, at the resolution its pixels are held.
// What lies beyond the picture's edges is transparent.
VImage SourceRegion(Picture::Impl& picture, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    const Reading& reading) {
  if (picture.IsBlank()) return Transparent(sw, sh);
  Decode(picture, reading);
  VImage seen = Seen(picture);
  if (sx == 0 && sy == 0 && sw == picture.width && sh == picture.height) return seen;

  const double kx = double(seen.width()) / picture.width;
  const double ky = double(seen.height()) / picture.height;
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

// ---- Picture

Picture::Picture(int32_t width, int32_t height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    throw OutOfBoundsException("Width/Height needs to be in the range 1-32767");
  }
  impl_ = std::make_unique<Impl>();
  impl_->width = width;
  impl_->height = height;
}

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Picture::~Picture() = default;

bool Picture::FitsInMemory(int32_t width, int32_t height) { return CopyFitsInMemory(width, height); }

int32_t Picture::Width() const { return impl_->width; }

int32_t Picture::Height() const { return impl_->height; }

std::shared_ptr<fw::Graphics> Picture::Graphics() {
  if (!impl_->graphics) impl_->graphics = std::make_shared<fw::Graphics>(weak_from_this());
  return impl_->graphics;
}

void Picture::Save(const std::shared_ptr<FolderItem>& file, int32_t format, int32_t quality) {
  if (quality != -1 && (quality < 0 || quality > 100)) {
    throw OutOfBoundsException("The compression value is out of range, valid values are 0-100");
  }
  if (!file) throw NilObjectException("The folder item passed cannot be nil");
  if (format != kFormatJPEG) {
    throw UnsupportedOperationException("Cannot save a picture in format " + std::to_string(format) +
                                        ": only JPEG (151) is supported");
  }
  const std::filesystem::path& path = file->NativePath();
  StartLibrary();

  VipsBlob* jpeg = nullptr;
  try {
    VImage image = FullSize(*impl_);
    // JPEG has no transparency: what is transparent is shown on white paper.
    if (HasAlpha(image))
      image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}))
                  .cast(VIPS_FORMAT_UCHAR);
    // The source's metadata would lie about these pixels: its orientation is
    // applied, its colour profile converted.
    // libjpeg reads a quality of 0 as 1; libvips accepts only 1 to 100.
    jpeg = image.jpegsave_buffer(VImage::option()
                                     ->set("Q", std::max(1, quality == -1 ? kDefaultJpegQuality : quality))
                                     ->set("strip", true));
  } catch (const vips::VError& error) {
    throw IOException("write", path, TakeLibraryMessage(error));
  }
  std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> held(
      jpeg, [](VipsBlob* blob) { vips_area_unref(VIPS_AREA(blob)); });
  size_t size = 0;
  const void* data = vips_blob_get(jpeg, &size);
  // A link at the copy's name is replaced: writing through it could reach
  // an original. No sync: a copy may be saved many times in a row to find
  // its quality, and the one that stays is the last.
  AtomicFile copy(path, {.sync = false,
                         .follow_link = false,
                         .keep_owner_and_mode = false,
                         .allowed_mode = impl_->permissions,
                         .keep_read_only = false});
  copy.Write(std::string_view(static_cast<const char*>(data), size));
  copy.Commit();
}

// ---- Graphics

Graphics::Graphics(std::weak_ptr<Picture> target) : target_(std::move(target)) {}

void Graphics::DrawPicture(const std::shared_ptr<Picture>& source, int32_t dx, int32_t dy, int32_t dw,
                           int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  if (!source) throw NilObjectException();
  const std::shared_ptr<Picture> target = target_.lock();
  if (!target) throw NilObjectException();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  StartLibrary();

  Picture::Impl& to = target->impl();
  Picture::Impl& from = source->impl();
  const double reduction = std::min(double(sw) / dw, double(sh) / dh);
  // A file's picture drawn whole and smaller for the first time, the way
  // every copy is made, streams; enlarging reads around each pixel, so it
  // works on the decoded picture.
  const bool whole = sx == 0 && sy == 0 && sw == from.width && sh == from.height;
  const bool streamed = whole && from.pixels.is_null() && !from.file.empty() && dw <= sw && dh <= sh;
  Reading reading;
  reading.shrink = CheckDrawingSize(from, to, reduction, streamed, dw, dh);
  if (from.vector) reading.scale = VectorScale(from, reduction, int64_t{to.width} * to.height);
  try {
    VImage scaled = streamed ? DecodeReduced(from, dw, dh, reading)
                             : Resize(SourceRegion(from, sx, sy, sw, sh, reading), dw, dh);
    const bool covers = dx == 0 && dy == 0 && dw == to.width && dh == to.height;
    VImage drawn =
        covers && (to.IsBlank() || !HasAlpha(scaled)) ? scaled : Composite(FullSize(to), scaled, dx, dy);
    // Held in memory, so that each save encodes these pixels instead of
    // decoding and scaling the source again.
    to.pixels = drawn.copy_memory();
    to.orientation = 1;
    to.permissions &= from.permissions;
  } catch (const vips::VError& error) {
    throw IOException("draw", from.file, TakeLibraryMessage(error));
  }
}

// ---- The framework's own access

std::shared_ptr<Picture> OpenPictureFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A pipe or a device would be read forever, or block.
  if (!std::filesystem::is_regular_file(status)) return nullptr;
  StartLibrary();
  try {
    VImage header = LoadFile(path, VImage::option());
    auto impl = std::make_unique<Picture::Impl>();
    impl->file = path;
    impl->stamp = StampOf(path);
    impl->permissions = unsigned(status.permissions() & std::filesystem::perms::all);
    impl->decoder = DecoderOf(header, path);
    const std::string loader = header.get_string(VIPS_META_LOADER);
    impl->jpeg = loader.rfind("jpegload", 0) == 0;
    impl->vector = impl->decoder.holds == DecoderHolds::kRendered;
    if (header.get_typeof(VIPS_META_ORIENTATION) != 0) {
      const int orientation = header.get_int(VIPS_META_ORIENTATION);
      if (orientation >= 1 && orientation <= 8) impl->orientation = orientation;
    }
    const bool turned = Turned(impl->orientation);
    impl->width = turned ? header.height() : header.width();
    impl->height = turned ? header.width() : header.height();
    // A picture, just one too large to hold: the person must hear of it,
    // where a file that is no picture is passed over.
    CheckPictureSize(path, impl->width, impl->height);
    return std::make_shared<Picture>(std::move(impl));
  } catch (const vips::VError& error) {
    TakeLibraryMessage(error);
    return nullptr;
  }
}

RgbaPixels PictureToRgba(const Picture& picture) {
  StartLibrary();
  try {
    VImage image = WithAlpha(FullSize(picture.impl()));
    size_t size = 0;
    std::unique_ptr<void, void (*)(void*)> memory(image.write_to_memory(&size), g_free);
    const auto* bytes = static_cast<const uint8_t*>(memory.get());
    return RgbaPixels{image.width(), image.height(), std::vector<uint8_t>(bytes, bytes + size)};
  } catch (const vips::VError& error) {
    throw IOException("read", picture.impl().file, TakeLibraryMessage(error));
  }
}

}  // namespace fw
