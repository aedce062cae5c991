#pragma once

// What decoders hand over, turned into the pixels the framework works on.
// For the framework's .cpp files that decode pictures.

#include <vips/vips8>

namespace fw {

// `image` as 8-bit sRGB with 3 bands, or 4 when it has alpha: CMYK, 16-bit,
// grey and pictures with a colour profile of their own are converted, through
// that profile with an intent it offers. A damaged profile, or bands of no
// known colour space, fall back to the plainest conversion there is.
vips::VImage ToSrgb8(vips::VImage image);

}  // namespace fw
