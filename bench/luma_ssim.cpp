// luma_ssim REFERENCE DISTORTED
//
// Prints the mean SSIM of the luma (BT.601: 0.299 R + 0.587 G + 0.114 B, on
// the stored 8-bit values) of two pictures of the same size: Gaussian window
// of 11 x 11 points, sigma 1.5, C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2,
// averaged over the positions where the whole window lies inside the picture
// (Wang et al. 2004). Grey pictures count as R = G = B; alpha is ignored.
// Used by bench/bench.py only; libvips just reads the files.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <vips/vips8>

namespace {

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<double> values;
  double at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

Plane Luma(const char* file) {
  vips::VImage image = vips::VImage::new_from_file(file, vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.bands() == 2 || image.bands() == 4)
    image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
  const int bands = image.bands();
  size_t size = 0;
  auto* pixels = static_cast<unsigned char*>(image.write_to_memory(&size));
  Plane plane{image.width(), image.height(), {}};
  plane.values.resize(static_cast<size_t>(plane.width) * plane.height);
  for (size_t i = 0; i < plane.values.size(); ++i) {
    const unsigned char* p = pixels + i * bands;
    plane.values[i] = bands >= 3 ? 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] : p[0];
  }
  g_free(pixels);
  return plane;
}

// Separable Gaussian filter, "valid" part only: the result is 10 pixels
// narrower and lower than the input.
Plane Filter(const Plane& in, const std::vector<double>& taps) {
  const int radius = static_cast<int>(taps.size() / 2);
  Plane across{in.width - 2 * radius, in.height, {}};
  across.values.resize(static_cast<size_t>(across.width) * across.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < across.width; ++x) {
      double sum = 0;
      for (size_t k = 0; k < taps.size(); ++k) sum += taps[k] * in.at(x + static_cast<int>(k), y);
      across.values[static_cast<size_t>(y) * across.width + x] = sum;
    }
  Plane out{across.width, in.height - 2 * radius, {}};
  out.values.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      double sum = 0;
      for (size_t k = 0; k < taps.size(); ++k) sum += taps[k] * across.at(x, y + static_cast<int>(k));
      out.values[static_cast<size_t>(y) * out.width + x] = sum;
    }
  return out;
}

Plane Product(const Plane& a, const Plane& b) {
  Plane out{a.width, a.height, std::vector<double>(a.values.size())};
  for (size_t i = 0; i < out.values.size(); ++i) out.values[i] = a.values[i] * b.values[i];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0 || argc != 3) {
    std::fprintf(stderr, "usage: luma_ssim REFERENCE DISTORTED\n");
    return 2;
  }
  try {
    const Plane x = Luma(argv[1]);
    const Plane y = Luma(argv[2]);
    if (x.width != y.width || x.height != y.height) {
      std::fprintf(stderr, "luma_ssim: sizes differ (%dx%d, %dx%d)\n", x.width, x.height, y.width, y.height);
      return 2;
    }
    if (x.width < 11 || x.height < 11) {
      std::fprintf(stderr, "luma_ssim: pictures smaller than the window\n");
      return 2;
    }
    std::vector<double> taps(11);
    double total = 0;
    for (int k = 0; k < 11; ++k) total += taps[k] = std::exp(-(k - 5) * (k - 5) / (2 * 1.5 * 1.5));
    for (double& tap : taps) tap /= total;

    const Plane mx = Filter(x, taps), my = Filter(y, taps);
    const Plane xx = Filter(Product(x, x), taps), yy = Filter(Product(y, y), taps), xy = Filter(Product(x, y), taps);
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    for (size_t i = 0; i < mx.values.size(); ++i) {
      const double ux = mx.values[i], uy = my.values[i];
      const double vx = xx.values[i] - ux * ux, vy = yy.values[i] - uy * uy, cxy = xy.values[i] - ux * uy;
      sum += (2 * ux * uy + c1) * (2 * cxy + c2) / ((ux * ux + uy * uy + c1) * (vx + vy + c2));
    }
    std::printf("%.6f\n", sum / static_cast<double>(mx.values.size()));
  } catch (const vips::VError& error) {
    std::fprintf(stderr, "luma_ssim: %s\n", error.what());
    return 2;
  }
  return 0;
}
