#pragma once

#include <cstdint>
#include <memory>

#include "framework/object.h"

namespace fw {

class Picture;

// A picture's drawing context (Picture::Graphics).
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
  void DrawPicture(const std::shared_ptr<Picture>& source, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh);

 private:
  std::weak_ptr<Picture> target_;
};

}  // namespace fw
