#pragma once

// The inside of a Picture, for the framework's .cpp files that work on pixels.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vips/vips8>

#include "framework/drawing_memory.h"
#include "framework/picture.h"

namespace fw {

// What a file was when its header was read, to tell later whether it is
// still the same file with the same content.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct Picture::Impl {
  // The size as a person sees the picture.
  int32_t width = 0;
  int32_t height = 0;

  // For a picture read from a file: where its pixels stay until they are
  // first needed, what its decoder holds while it decodes them and whether it
  // can decode them at 1/2, 1/4 or 1/8 of their size, and how they must be
  // turned to be seen (EXIF orientation).
  std::filesystem::path file;
  FileStamp stamp;
  Decoder decoder;
  int orientation = 1;
  // The permission bits that every file the pixels came from has, read from
  // the file or taken on with each drawing: a copy of a private picture is
  // saved private. A picture drawn from no file withholds none.
  unsigned permissions = 0777;
  // A JPEG, which may lack the marker that ends its data.
  bool jpeg = false;
  // A drawing (SVG, PDF): its decoder draws it at any scale, and its width
  // and height are its size at a scale of 1.
  bool vector = false;

  // The pixels, held in memory as 8-bit sRGB with 3 bands (opaque) or 4
  // (with alpha), as stored: `orientation` turns them. A picture from a file
  // holds them at a reduced size when its first drawing needed no more, and
  // keeps them so for every later use. None yet: a new picture is
  // transparent, a file's picture is not decoded yet.
  vips::VImage pixels;

  std::shared_ptr<fw::Graphics> graphics;

  bool IsBlank() const { return pixels.is_null() && file.empty(); }
};

}  // namespace fw
