#include "framework/picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "framework/atomic_file.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture_impl.h"
#include "framework/picture_internal.h"

namespace fw {

namespace {

using vips::VImage;

constexpr int32_t kMaxSide = 32767;
constexpr int kDefaultJpegQuality = 80;

// The JPEG decoder can hand over a picture at 1/2, 1/4 or 1/8 of its size in
// a fraction of the time of a full decode, but its scaling is cruder than
// Lanczos3. It may do part of a reduction only when Lanczos3 still has at
// least this much left to do. With 1.5 or 2 left, photographs of 30 and 46
// megapixels scored butteraugli 2.0 and 4.3 against 0.7 and 1.5 from a full
// decode, for about 60 ms each saved. With 4, any picture up to 8 times the
// copy's size is decoded whole; a 100-megapixel panorama at half size.
constexpr double kMinLanczosReductionAfterShrinkOnLoad = 4.0;

// Lanczos3's kernel grows with the reduction, and libvips refuses kernels past
// a few hundred points. Beyond twice this factor a box filter takes the
// integer part first; a Lanczos3 pass of 32x or more after it looks the same.
constexpr double kLanczosReductionGap = 32.0;

// ---- The library and its errors

constexpr int kPictureThreads = 2;

void IgnoreLibraryWarning(const char*, GLogLevelFlags, const char*, void*) {}

// Starts libvips on first use. Every entry point into it calls this first.
void StartLibrary() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("qvz") != 0) {
      std::string reason = vips_error_buffer();
      vips_error_clear();
      throw RuntimeException("Cannot start the picture library: " + reason);
    }
    // With the cache on, a file rewritten during the run gave stale pixels.
    vips_cache_set_max(0);
    // The JPEG decoder and encoder run on one thread; only resampling
    // spreads. Beyond two threads it got slower and took more memory.
    if (std::getenv("VIPS_CONCURRENCY") == nullptr) vips_concurrency_set(kPictureThreads);
    // The program writes nothing on its own while it sizes pictures; a
    // decoder's remark about an odd file is not worth a line either.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, IgnoreLibraryWarning, nullptr);
  });
  // Some decoders leave errors behind without failing; they would prefix the
  // message of the next failure.
  vips_error_clear();
}

// The library's message in one line. Its error buffer keeps every earlier
// message too, so it is emptied here, each time.
std::string TakeLibraryMessage(std::string message) {
  vips_error_clear();
  std::replace(message.begin(), message.end(), '\n', ' ');
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

std::string TakeLibraryMessage(const vips::VError& error) { return TakeLibraryMessage(error.what()); }

std::string Quoted(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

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

// Pixels of `picture` as decoded at 1/shrink of its size.
int64_t DecodedPixels(const Picture::Impl& picture, int64_t shrink) {
  return ((picture.width + shrink - 1) / shrink) * ((picture.height + shrink - 1) / shrink);
}

// The decoder's reduction for drawing `picture` smaller by `reduction`, into
// a picture of `drawn_pixels`.
int ShrinkOnLoad(const Picture::Impl& picture, double reduction, int64_t drawn_pixels) {
  if (!picture.shrinks_on_load) return 1;
  int shrink = 1;
  for (int candidate : {8, 4, 2}) {
    if (reduction / candidate >= kMinLanczosReductionAfterShrinkOnLoad) {
      shrink = candidate;
      break;
    }
  }
  // One too large to hold at that size is decoded smaller still, as long as
  // that still covers the drawing.
  while (shrink < 8 && DecodedPixels(picture, shrink) + drawn_pixels > kMaxDrawingPixels &&
         reduction / (shrink * 2) >= 1.0) {
    shrink *= 2;
  }
  return shrink;
}

// Raises when drawing `from` into a picture of `drawn_pixels` would hold
// more than kMaxDrawingPixels pixels at once; nothing is decoded before.
void CheckDrawingSize(const Picture::Impl& from, double reduction, int64_t drawn_pixels, int32_t dw, int32_t dh) {
  int64_t source = 0;
  if (!from.pixels.is_null()) {
    source = int64_t{from.pixels.width()} * from.pixels.height();
  } else if (!from.file.empty()) {
    // A progressive JPEG's decoder holds every coefficient, however small
    // the picture it hands over.
    const int shrink = from.decoded_whole ? 1 : ShrinkOnLoad(from, reduction, drawn_pixels);
    source = DecodedPixels(from, shrink);
  }
  if (source + drawn_pixels <= kMaxDrawingPixels) return;
  const std::string what = from.file.empty() ? "a picture" : Quoted(from.file);
  throw IOException("Cannot draw " + what + " at " + std::to_string(dw) + " x " + std::to_string(dh) +
                    " pixels: the picture is too large (" + std::to_string(from.width) + " x " +
                    std::to_string(from.height) + " pixels)");
}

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
      image = image.icc_transform("srgb", VImage::option()
                                              ->set("embedded", true)
                                              ->set("input_profile", cmyk ? "cmyk" : "srgb")
                                              ->set("depth", 8));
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

// True when the library's messages, one a line, only remark on what the
// decoder passed over without loss: libjpeg's "extraneous bytes before
// marker", stray bytes between two parts of a file that some cameras and
// editors write, which every viewer shows as the picture it is.
bool OnlyHarmlessRemarks(std::string_view messages) {
  while (!messages.empty()) {
    const size_t end = std::min(messages.find('\n'), messages.size());
    if (end > 0 && messages.substr(0, end).find("extraneous bytes before marker") == std::string_view::npos) {
      return false;
    }
    messages.remove_prefix(std::min(end + 1, messages.size()));
  }
  return true;
}

// Finishes a pass over a file's pixels by holding its result in memory.
VImage HoldDecoded(const Picture::Impl& picture, const VImage& image) {
  // libvips 8.14 sometimes finishes a pass run on several threads as if
  // all went well when one of them failed, a decoder that ran out of data
  // included; the failure's message is left behind all the same.
  vips_error_clear();
  VImage held = image.copy_memory();
  if (!OnlyHarmlessRemarks(vips_error_buffer())) {
    throw IOException("read", picture.file, TakeLibraryMessage(vips_error_buffer()));
  }
  vips_error_clear();
  return held;
}

// Opens the file's pixels for one pass from top to bottom, at 1/2, 1/4 or
// 1/8 of their size where the decoder can and `reduction` allows.
VImage OpenPixels(const Picture::Impl& picture, double reduction, int64_t drawn_pixels) {
  // A file cut short would otherwise decode with grey where its data ends,
  // and that grey would be saved as if it were the picture.
  auto options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
  const int shrink = ShrinkOnLoad(picture, reduction, drawn_pixels);
  if (shrink > 1) options->set("shrink", shrink);
  VImage image = LoadFile(picture.file, options);
  // The file may have changed since its header was read.
  const bool turned = Turned(picture.orientation);
  CheckPictureSize(picture.file, turned ? image.height() : image.width(), turned ? image.width() : image.height());
  return image;
}

// Decodes the file's pixels, once: later calls find them held.
void Decode(Picture::Impl& picture, double reduction, int64_t drawn_pixels) {
  if (!picture.pixels.is_null() || picture.file.empty()) return;
  try {
    picture.pixels = HoldDecoded(picture, ToSrgb8(OpenPixels(picture, reduction, drawn_pixels)));
  } catch (const vips::VError& error) {
    throw IOException("read", picture.file, TakeLibraryMessage(error));
  }
}

// ---- Pixels

bool HasAlpha(const VImage& image) { return image.bands() == 4; }

VImage WithAlpha(const VImage& image) { return HasAlpha(image) ? image : image.bandjoin_const({255}); }

VImage Transparent(int width, int height) {
  return VImage::black(width, height, VImage::option()->set("bands", 4))
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The held pixels as a person sees them. Turning a picture held in memory is
// cheap; turning it while it is decoded is not possible.
VImage Seen(const Picture::Impl& picture) {
  if (picture.orientation == 1) return picture.pixels;
  VImage image = picture.pixels.copy();
  image.set(VIPS_META_ORIENTATION, picture.orientation);
  return image.autorot();
}

// Scales `image` to exactly width x height, each axis on its own.
VImage Resize(VImage image, int width, int height) {
  // Resampling colour and alpha apart would bleed the colour of transparent
  // pixels into the edges of the opaque ones.
  const bool alpha = HasAlpha(image);
  if (alpha) image = image.premultiply();

  const double hshrink = std::max(1.0, double(image.width()) / width);
  const double vshrink = std::max(1.0, double(image.height()) / height);
  if (hshrink > 1.0 || vshrink > 1.0) {
    image =
        image.reduce(hshrink, vshrink,
                     VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", kLanczosReductionGap));
  }

  if (image.width() < width || image.height() < height) {
    // libvips' own enlargement puts output pixel X at input X / s, half an
    // output pixel off; this offset makes it sample (X + 0.5) / s - 0.5, so
    // the pixel centres of both pictures line up.
    const double sx = double(width) / image.width();
    const double sy = double(height) / image.height();
    image =
        image.affine({sx, 0, 0, sy}, VImage::option()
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

// Decodes a file's picture straight to width x height (as a person sees it),
// in one pass: the decoder feeds the resampler line by line, so the picture
// is never held at its full size. The picture keeps these pixels, as it
// keeps any it decoded at a reduced size, and they are returned as seen.
VImage DecodeReduced(Picture::Impl& picture, int width, int height, double reduction, int64_t drawn_pixels) try {
  VImage image = OpenPixels(picture, reduction, drawn_pixels);
  const bool turned = Turned(picture.orientation);
  const int stored_width = turned ? height : width;
  const int stored_height = turned ? width : height;
  // Plain 8-bit grey or colour is resampled as it is stored and converted to
  // sRGB afterwards, on a fraction of the pixels. The rest is converted first.
  const bool plain = image.format() == VIPS_FORMAT_UCHAR && (image.bands() == 1 || image.bands() == 3) &&
                     image.interpretation() != VIPS_INTERPRETATION_CMYK;
  image = plain ? ToSrgb8(Resize(image, stored_width, stored_height))
                : Resize(ToSrgb8(image), stored_width, stored_height);
  picture.pixels = HoldDecoded(picture, image);
  return Seen(picture);
} catch (const vips::VError& error) {
  // Decoding runs inside this pass: its failures are the file's.
  throw IOException("read", picture.file, TakeLibraryMessage(error));
}

// The picture's pixels as a person sees them, at the picture's size.
VImage FullSize(Picture::Impl& picture) {
  if (picture.IsBlank()) return Transparent(picture.width, picture.height);
  Decode(picture, 1.0, 0);
  VImage image = Seen(picture);
  if (image.width() != picture.width || image.height() != picture.height) {
    image = Resize(image, picture.width, picture.height);
  }
  return image;
}

// The source rectangle of `picture`, at the resolution its pixels are held.
// What lies beyond the picture's edges is transparent.
VImage SourceRegion(Picture::Impl& picture, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    double reduction, int64_t drawn_pixels) {
  if (picture.IsBlank()) return Transparent(sw, sh);
  Decode(picture, reduction, drawn_pixels);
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

// `overlay` laid over `base` with its top left corner at (x, y).
VImage Composite(const VImage& base, const VImage& overlay, int32_t x, int32_t y) {
  VImage placed =
      WithAlpha(overlay).embed(x, y, base.width(), base.height(),
                               VImage::option()->set("background", std::vector<double>{0, 0, 0, 0}));
  VImage result = WithAlpha(base).composite2(placed, VIPS_BLEND_MODE_OVER);
  return HasAlpha(base) ? result : result.extract_band(0, VImage::option()->set("n", 3));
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
  const int64_t drawn_pixels = int64_t{to.width} * to.height;
  CheckDrawingSize(from, reduction, drawn_pixels, dw, dh);
  try {
    const bool whole = sx == 0 && sy == 0 && sw == from.width && sh == from.height;
    // A file's picture drawn whole and smaller for the first time, the way
    // every copy is made, streams; enlarging reads around each pixel, so it
    // works on the decoded picture.
    VImage scaled = whole && from.pixels.is_null() && !from.file.empty() && dw <= sw && dh <= sh
                        ? DecodeReduced(from, dw, dh, reduction, drawn_pixels)
                        : Resize(SourceRegion(from, sx, sy, sw, sh, reduction, drawn_pixels), dw, dh);
    const bool covers = dx == 0 && dy == 0 && dw == to.width && dh == to.height;
    VImage drawn =
        covers && (to.IsBlank() || !HasAlpha(scaled)) ? scaled : Composite(FullSize(to), scaled, dx, dy);
    // Held in memory, so that each save encodes these pixels instead of
    // decoding and scaling the source again.
    to.pixels = drawn.copy_memory();
    to.orientation = 1;
    to.permissions &= from.permissions;
  } catch (const vips::VError& error) {
    throw IOException("Cannot draw the picture: " + TakeLibraryMessage(error));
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
    impl->permissions = unsigned(status.permissions() & std::filesystem::perms::all);
    impl->shrinks_on_load = std::string(header.get_string(VIPS_META_LOADER)).rfind("jpegload", 0) == 0;
    impl->decoded_whole = impl->shrinks_on_load && header.get_typeof("jpeg-multiscan") != 0 &&
                          header.get_int("jpeg-multiscan") != 0;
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
    throw IOException("Cannot read the picture: " + TakeLibraryMessage(error));
  }
}

}  // namespace fw
