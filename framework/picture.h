#pragma once

#include <cstdint>
#include <memory>

#include "framework/object.h"

namespace fw {

class FolderItem;
class Graphics;

// A picture: either one decoded from a file (FolderItem::OpenAsPicture) or a
// new one to draw into. Pixels are held by the framework; a picture read from
// a file is decoded at most once, when it is first drawn.
class Picture : public Object, public std::enable_shared_from_this<Picture> {
 public:
  static constexpr int32_t kFormatJPEG = 151;
  // The longest side of a new picture.
  static constexpr int32_t kMaxSide = 32767;

  // True when a new picture of width x height pixels can be held in memory
  // at all, drawn into and saved. Drawing a large picture into it may need
  // more (see Graphics::DrawPicture).
  static bool FitsInMemory(int32_t width, int32_t height);

  // A new, transparent picture of width x height pixels with an alpha
  // channel. Raises OutOfBoundsException "Width/Height needs to be in the
  // range 1-32767" when a side lies outside 1 to 32767.
  Picture(int32_t width, int32_t height);
  ~Picture() override;

  // Width and height in pixels, as a person sees the picture (EXIF
  // orientation applied).
  int32_t Width() const;
  int32_t Height() const;

  // The picture's drawing context. The picture must be held by a shared_ptr.
  std::shared_ptr<fw::Graphics> Graphics();

  // Writes the picture to `file` in `format` (151: JPEG) at `quality` (0 to
  // 100, or -1 for the default, 80), transparent pixels on white. Raises
  // OutOfBoundsException "The compression value is out of range, valid values
  // are 0-100", NilObjectException "The folder item passed cannot be nil",
  // UnsupportedOperationException for another format, IOException when the
  // file cannot be written. The new file
  // replaces any earlier one in a single step; a failed save leaves nothing
  // behind, and a link at the name is replaced, never followed. It gets no
  // permission bit that a file the picture was drawn from lacks, nor one
  // that the umask takes away.
  void Save(const std::shared_ptr<FolderItem>& file, int32_t format, int32_t quality = -1);

  struct Impl;
  // The framework's own access to the pixels.
  Impl& impl() const { return *impl_; }
  explicit Picture(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// A picture's drawing context.
class Graphics : public Object {
 public:
  explicit Graphics(std::weak_ptr<Picture> target);

  // Draws the source rectangle (sx, sy, sw, sh) of `source` scaled into the
  // destination rectangle (dx, dy, dw, dh) of this context's picture, with a
  // high-quality filter, over what is there. Raises NilObjectException for a
  // nil source or when the picture has gone, IOException when the source's
  // file cannot be decoded, or before anything is decoded when the drawing
  // and saving it would take the program past 1 GiB of memory: what the
  // source's decoder holds at once (a few lines of most pictures, every
  // coefficient of a progressive JPEG, the whole of others) and the picture
  // drawn into.
  void DrawPicture(const std::shared_ptr<Picture>& source, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                   int32_t sx, int32_t sy, int32_t sw, int32_t sh);

 private:
  std::weak_ptr<Picture> target_;
};

}  // namespace fw
