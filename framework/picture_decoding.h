#pragma once

// Reading a picture file: its header when it is opened, its pixels when they
// are first needed, and the check that the file is still the one whose header
// was read. For the framework's .cpp files that draw pictures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vips/vips8>

#include "framework/drawing_memory.h"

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

// What a picture file's header told when it was opened: enough to count what
// decoding its pixels will take, before a pixel is decoded.
struct PictureFile {
  std::filesystem::path path;
  FileStamp stamp;
  // The file's permission bits.
  unsigned permissions = 0777;
  // What its decoder holds while it decodes, and whether it can decode at
  // 1/2, 1/4 or 1/8 of the size.
  Decoder decoder;
  // How the stored pixels must be turned to be seen (EXIF orientation 1-8).
  int orientation = 1;
  // A JPEG, which may lack the marker that ends its data.
  bool jpeg = false;
  // The size as a person sees the picture.
  int32_t width = 0;
  int32_t height = 0;

  // True for a drawing (SVG, PDF): its decoder draws it at any scale, and
  // its width and height are its size at a scale of 1.
  bool Vector() const { return decoder.holds == DecoderHolds::kRendered; }
  // True when the orientation swaps the sides.
  bool Turned() const { return orientation >= 5; }
  // The size as the file stores the picture, before it is turned.
  int64_t StoredWidth() const { return Turned() ? height : width; }
  int64_t StoredHeight() const { return Turned() ? width : height; }
};

// How a file's pixels are read for one drawing: at 1/shrink of their size
// (the JPEG decoder's 1/2, 1/4 or 1/8), and a drawing rendered at `scale`.
struct Reading {
  int shrink = 1;
  double scale = 1;
};

// The header of the picture in `path`, or none when there is no picture the
// framework can decode there: a missing file, a folder, a file that cannot be
// read or is not a picture, a picture whose header is damaged. Raises
// IOException "Cannot read \"<path>\": the picture is too large (W x H
// pixels)" for one that holds more than kMaxPicturePixels pixels.
std::optional<PictureFile> ReadPictureHeader(const std::filesystem::path& path);

// The file's pixels, read as `reading` says, decoded in one pass and held in
// memory as 8-bit sRGB, as stored (not turned). Raises IOException naming
// the file when it cannot be decoded, or when it changed since its header was
// read.
vips::VImage DecodePicture(const PictureFile& file, const Reading& reading);

// The file's pixels decoded straight to the size that a person sees as width
// x height, in one pass, and held as DecodePicture holds them: the decoder
// feeds the resampler line by line, so the picture is never held at its full
// size. Raises as DecodePicture.
vips::VImage DecodePictureReduced(const PictureFile& file, int32_t width, int32_t height, const Reading& reading);

}  // namespace fw
