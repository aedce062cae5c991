#pragma once

#include <cstdint>
#include <memory>

// Callers draw through Graphics(): the drawing context's class comes with
// the picture's.
#include "framework/graphics.h"
#include "framework/object.h"

namespace fw {

class FolderItem;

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

  // The framework's own side of the picture (picture_vips.h): its pixels, the
  // file they come from, and what drawing asks of it.
  class Native;

 private:
  struct Impl;
  explicit Picture(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
