#include "framework/picture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "framework/atomic_file.h"
#include "framework/drawing_memory.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture_decoding.h"
#include "framework/picture_internal.h"
#include "framework/picture_library.h"
#include "framework/picture_vips.h"
#include "framework/pixel_operations.h"

namespace fw {

namespace {

using vips::VImage;

constexpr int kDefaultJpegQuality = 80;

}  // namespace

struct Picture::Impl {
  // The size as a person sees the picture.
  int32_t width = 0;
  int32_t height = 0;

  // For a picture read from a file: where its pixels stay until they are
  // first needed, and how its decoder reads them.
  std::optional<PictureFile> file;
  // How the held pixels must be turned to be seen (EXIF orientation).
  int orientation = 1;
  // The permission bits that every file the pixels came from has, read from
  // the file or taken on with each drawing: a copy of a private picture is
  // saved private. A picture drawn from no file withholds none.
  unsigned permissions = 0777;

  // The pixels, held in memory as 8-bit sRGB with 3 bands (opaque) or 4
  // (with alpha), as stored: `orientation` turns them. A picture from a file
  // holds them at a reduced size when its first drawing needed no more, and
  // keeps them so for every later use. None yet: a new picture is
  // transparent, a file's picture is not decoded yet.
  VImage pixels;

  std::shared_ptr<fw::Graphics> graphics;

  bool IsBlank() const { return pixels.is_null() && !file; }
};

// ---- Picture

Picture::Picture(int32_t width, int32_t height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    throw OutOfBoundsException("Width/Height needs to be in the range 1-" + std::to_string(kMaxSide));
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
    VImage image = Native(*this).FullSize();
    // JPEG has no transparency: what is transparent is shown on white paper.
    if (HasAlpha(image))
      image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}))
                  .cast(VIPS_FORMAT_UCHAR);
    // The source's metadata would lie about these pixels: its orientation is
    // applied, its colour profile converted.
    // libjpeg reads a quality of 0 as 1; libvips accepts only 1 to 100.
    jpeg = image.jpegsave_buffer(
        VImage::option()->set("Q", std::max(1, quality == -1 ? kDefaultJpegQuality : quality))->set("strip", true));
  } catch (const vips::VError& error) {
    throw IOException("write", path, TakeLibraryMessage(error));
  }
  std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> held(jpeg, [](VipsBlob* blob) { vips_area_unref(VIPS_AREA(blob)); });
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

// ---- Picture::Native

std::shared_ptr<Picture> Picture::Native::OfFile(PictureFile file) {
  auto impl = std::make_unique<Impl>();
  impl->width = file.width;
  impl->height = file.height;
  impl->orientation = file.orientation;
  impl->permissions = file.permissions;
  impl->file = std::move(file);
  return std::shared_ptr<Picture>(new Picture(std::move(impl)));
}

const PictureFile* Picture::Native::File() const {
  const std::optional<PictureFile>& file = picture_.impl_->file;
  return file ? &*file : nullptr;
}

const std::filesystem::path& Picture::Native::FilePath() const {
  static const std::filesystem::path kNone;
  const std::optional<PictureFile>& file = picture_.impl_->file;
  return file ? file->path : kNone;
}

bool Picture::Native::Blank() const { return picture_.impl_->IsBlank(); }

const VImage& Picture::Native::Held() const { return picture_.impl_->pixels; }

unsigned Picture::Native::Permissions() const { return picture_.impl_->permissions; }

VImage Picture::Native::Seen(const Reading& reading) const {
  Impl& impl = *picture_.impl_;
  // Decoded once: later calls find the pixels held.
  if (impl.pixels.is_null() && impl.file) impl.pixels = DecodePicture(*impl.file, reading);
  return AsSeen(impl.pixels, impl.orientation);
}

VImage Picture::Native::DecodeReduced(int32_t width, int32_t height, const Reading& reading) const {
  Impl& impl = *picture_.impl_;
  impl.pixels = DecodePictureReduced(*impl.file, width, height, reading);
  return AsSeen(impl.pixels, impl.orientation);
}

VImage Picture::Native::FullSize() const {
  const Impl& impl = *picture_.impl_;
  if (impl.IsBlank()) return Transparent(impl.width, impl.height);
  VImage image = Seen(Reading{});
  if (image.width() != impl.width || image.height() != impl.height) {
    image = Resize(image, impl.width, impl.height);
  }
  return image;
}

void Picture::Native::KeepDrawn(const VImage& drawn, unsigned permissions) const {
  Impl& impl = *picture_.impl_;
  // Held in memory, so that each save encodes these pixels instead of
  // decoding and scaling the source again.
  impl.pixels = drawn.copy_memory();
  impl.orientation = 1;
  impl.permissions &= permissions;
}

// ---- The framework's own access

std::shared_ptr<Picture> OpenPictureFile(const std::filesystem::path& path) {
  std::optional<PictureFile> file = ReadPictureHeader(path);
  if (!file) return nullptr;
  return Picture::Native::OfFile(std::move(*file));
}

RgbaPixels PictureToRgba(const Picture& picture) {
  StartLibrary();
  const Picture::Native native(picture);
  try {
    VImage image = WithAlpha(native.FullSize());
    size_t size = 0;
    std::unique_ptr<void, void (*)(void*)> memory(image.write_to_memory(&size), g_free);
    const auto* bytes = static_cast<const uint8_t*>(memory.get());
    return RgbaPixels{image.width(), image.height(), std::vector<uint8_t>(bytes, bytes + size)};
  } catch (const vips::VError& error) {
    throw IOException("read", native.FilePath(), TakeLibraryMessage(error));
  }
}

}  // namespace fw
