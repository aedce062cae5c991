#include "framework/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "framework/atomic_file.h"
#include "framework/drawing_memory.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture_impl.h"
#include "framework/picture_internal.h"
#include "framework/tiff_layout.h"

namespace fw {

namespace {

using vips::VImage;

constexpr int kDefaultJpegQuality = 80;
// A row of JPEG blocks, with colour at half height.
constexpr int64_t kJpegLinesAtOnce = 16;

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

// The library's messages in one line: each of its lines once, in order,
// joined by "; ". Several threads may report the same fault, and with only a
// space between them one message ran into the next. The error buffer keeps
// every earlier message too, so it is emptied here, each time.
// A library message without the name of the part of the library that wrote
// it ("VipsJpeg: ", "jp2kload: "): a person is told what went wrong, not
// where in the library.
std::string_view WithoutSource(std::string_view line) {
  const size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0) return line;
  for (const char c : line.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return line;
  }
  return line.substr(colon + 2);
}

std::string TakeLibraryMessage(std::string messages) {
  vips_error_clear();
  std::vector<std::string_view> lines;
  for (std::string_view rest = messages; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    line = WithoutSource(line);
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  if (lines.empty()) return "the picture library gave no reason";
  std::string message(lines.front());
  for (size_t i = 1; i < lines.size(); ++i) message.append("; ").append(lines[i]);
  return message;
}

std::string TakeLibraryMessage(const vips::VError& error) { return TakeLibraryMessage(error.what()); }

// ---- Reading files

VImage LoadFile(const std::filesystem::path& file, vips::VOption* options) {
  // By name, libvips takes a trailing "[...]" for load options; by source,
  // it takes the name as it is, but not every decoder reads from a source.
  if (!file.native().empty() && file.native().back() == ']') {
    return VImage::new_from_source(vips::VSource::new_from_file(file.c_str()), "", options);
  }
  return VImage::new_from_file(file.c_str(), options);
}

// ---- A JPEG without its end marker

// Some cameras and editors leave out the two bytes that end a JPEG's data.
// libjpeg then runs out of input after the last of the picture and the file
// would be refused as cut short, although viewers, and libjpeg's own djpeg,
// show it whole. Such a file is read followed by the marker: when its data is
// complete it decodes as it would with the marker, and when the file is cut
// in its picture data the decoder meets the marker too early and fails.
constexpr char kJpegEndMarker[] = {'\xFF', '\xD9'};
constexpr int64_t kJpegEndMarkerSize = 2;

// A file, and the end marker after it, as the decoder reads them.
struct EndMarkedFile {
  int fd = -1;
  int64_t size = 0;  // the file's, when it was opened
  int64_t position = 0;
};

gint64 ReadEndMarked(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
  EndMarkedFile& file = *static_cast<EndMarkedFile*>(data);
  if (length <= 0) return 0;
  if (file.position < file.size) {
    ssize_t count;
    do {
      count = ::pread(file.fd, buffer, size_t(std::min<int64_t>(length, file.size - file.position)), file.position);
    } while (count < 0 && errno == EINTR);
    // A file that became shorter since ends where it ends now, without the
    // marker, and is read as cut short.
    if (count <= 0) return count;
    file.position += count;
    return count;
  }
  const int64_t count = std::min<int64_t>(length, file.size + kJpegEndMarkerSize - file.position);
  if (count <= 0) return 0;
  std::memcpy(buffer, kJpegEndMarker + (file.position - file.size), size_t(count));
  file.position += count;
  return count;
}

gint64 SeekEndMarked(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
  EndMarkedFile& file = *static_cast<EndMarkedFile*>(data);
  const int64_t end = file.size + kJpegEndMarkerSize;
  const int64_t to = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? file.position + offset
                     : whence == SEEK_END ? end + offset
                                          : -1;
  if (to < 0 || to > end) return -1;
  file.position = to;
  return to;
}

void CloseEndMarked(gpointer data, GClosure*) {
  auto* file = static_cast<EndMarkedFile*>(data);
  ::close(file->fd);
  delete file;
}

// The JPEG `file` followed by its end marker, streamed from the file, when
// the file lacks the marker; none when it has it, or cannot be opened (read
// by name, it then fails with the reason).
std::optional<vips::VSource> WithEndMarker(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  char last[kJpegEndMarkerSize] = {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kJpegEndMarkerSize ||
      ::pread(fd, last, sizeof last, status.st_size - kJpegEndMarkerSize) != kJpegEndMarkerSize ||
      std::memcmp(last, kJpegEndMarker, sizeof last) == 0) {
    ::close(fd);
    return std::nullopt;
  }
  auto* marked = new EndMarkedFile{fd, status.st_size, 0};
  VipsSourceCustom* source = vips_source_custom_new();
  // The file is closed when the source goes, with the last picture read from it.
  g_signal_connect_data(source, "read", G_CALLBACK(ReadEndMarked), marked, CloseEndMarked, GConnectFlags(0));
  g_signal_connect(source, "seek", G_CALLBACK(SeekEndMarked), marked);
  return vips::VSource(VIPS_SOURCE(source));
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

// ---- Colour profiles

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
      (colour_space == "GRAY" && has("kTRC")) ||
      (colour_space == "RGB " && has("rXYZ") && has("gXYZ") && has("bXYZ") && has("rTRC") && has("gTRC") &&
       has("bTRC"));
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
      vips::VOption* options = VImage::option()
                                   ->set("embedded", true)
                                   ->set("input_profile", cmyk ? "cmyk" : "srgb")
                                   ->set("depth", 8);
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
