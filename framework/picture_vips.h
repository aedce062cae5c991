#pragma once

// The framework's own side of Picture, for the framework's .cpp files that
// decode, draw and save pictures.

#include <filesystem>
#include <memory>
#include <vips/vips8>

#include "framework/picture.h"
#include "framework/picture_decoding.h"

namespace fw {

// What drawing and the framework's ways into pictures reach of a picture:
// the pixels it holds, the file they come from, and the permission bits it
// passes on. A view of the picture, valid while the picture lives.
class Picture::Native {
 public:
  explicit Native(const Picture& picture) : picture_(picture) {}

  // A picture of the file whose header is `file`, as a person sees it; its
  // pixels stay in the file until they are first needed.
  static std::shared_ptr<Picture> OfFile(PictureFile file);

  // The file the picture was read from, or nullptr for a new picture.
  const PictureFile* File() const;
  // That file's path, or an empty path for a new picture: what a failure
  // names.
  const std::filesystem::path& FilePath() const;
  // True for a new picture never drawn into: transparent, and nothing held.
  bool Blank() const;
  // The pixels held, 8-bit sRGB as stored, or a null image while there are
  // none: a file's picture not decoded yet, or a blank one.
  const vips::VImage& Held() const;
  // The permission bits that every file the pixels came from has.
  unsigned Permissions() const;

  // The pixels as a person sees them, at the size they are held: a file's
  // picture is decoded first, as `reading` says, unless its pixels are held
  // already, and keeps them for every later use. A null image for a blank
  // picture. Raises IOException when the file cannot be decoded.
  vips::VImage Seen(const Reading& reading) const;
  // The pixels of a picture read from a file, decoded straight to width x
  // height as a person sees them, in one pass, and kept as the picture's
  // pixels for every later use. Raises IOException when the file cannot be
  // decoded.
  vips::VImage DecodeReduced(int32_t width, int32_t height, const Reading& reading) const;
  // The pixels as a person sees them, at the picture's size; transparent for
  // a blank picture. Raises IOException when the file cannot be decoded.
  vips::VImage FullSize() const;

  // Holds `drawn`, at the picture's size and as seen, in memory as the
  // picture's pixels; from then on the picture also lacks every permission
  // bit that `permissions` lacks.
  void KeepDrawn(const vips::VImage& drawn, unsigned permissions) const;

 private:
  const Picture& picture_;
};

}  // namespace fw
