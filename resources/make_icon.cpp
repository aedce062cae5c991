// Build helper: writes the logo as a square PNG of the size given, centred
// on transparency, for the desktop's icon theme.
//   make_icon <picture> <size> <out.png>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>
#include <vips/vips8>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon <picture> <size> <out.png>\n");
    return 2;
  }
  if (VIPS_INIT(argv[0]) != 0) vips_error_exit("cannot start libvips");
  try {
    const int size = std::stoi(argv[2]);
    vips::VImage icon = vips::VImage::thumbnail(argv[1], size, vips::VImage::option()->set("height", size));
    icon = icon.colourspace(VIPS_INTERPRETATION_sRGB);
    if (!icon.has_alpha()) icon = icon.bandjoin(255);
    icon = icon.gravity(VIPS_COMPASS_DIRECTION_CENTRE, size, size,
                        vips::VImage::option()
                            ->set("extend", VIPS_EXTEND_BACKGROUND)
                            ->set("background", std::vector<double>{0, 0, 0, 0}));
    icon.pngsave(argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_icon: %s: %s\n", argv[1], error.what());
    return 1;
  }
  vips_shutdown();
  return 0;
}
