// How many lines libtiff decodes at once, read from real TIFF headers.
#include "framework/tiff_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vips/vips8>

#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

TEST(TiffLayout, AStripOrARowOfTilesAsTheHeaderLaysThemOut) {
  struct Case {
    const char* what;
    vips::VOption* (*options)();
    int64_t lines;
  };
  const Case cases[] = {
      {"strips of 16 lines", [] { return vips::VImage::option()->set("tile_height", 16); }, 16},
      {"tiles 64 lines high",
       [] { return vips::VImage::option()->set("tile", true)->set("tile_width", 64)->set("tile_height", 64); }, 64},
      {"one compressed strip",
       [] {
         return vips::VImage::option()
             ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
             ->set("tile_height", 256);
       },
       256},
      // libtiff cuts it into strips of a few lines.
      {"one uncompressed strip", [] { return vips::VImage::option()->set("tile_height", 256); }, 1},
      {"BigTIFF, strips of 32 lines",
       [] { return vips::VImage::option()->set("bigtiff", true)->set("tile_height", 32); }, 32},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "scan.tif";
    testing_support::WriteTestPicture(file, 320, 256);
    vips::VImage::new_from_file(file.c_str()).tiffsave((dir.path() / "laid-out.tif").c_str(), c.options());
    EXPECT_EQ(fw::TiffLinesDecodedAtOnce(dir.path() / "laid-out.tif"), c.lines) << c.what;
  }
}

TEST(TiffLayout, NoTiffHeaderGivesNoLines) {
  TempDir dir;
  testing_support::WriteTestPicture(dir.path() / "photo.jpg", 64, 48);
  testing_support::WriteTestPicture(dir.path() / "scan.tif", 64, 48);
  const std::string scan = testing_support::ReadFileText(dir.path() / "scan.tif");
  testing_support::WriteFileText(dir.path() / "cut.tif", scan.substr(0, 6));
  EXPECT_EQ(fw::TiffLinesDecodedAtOnce(dir.path() / "photo.jpg"), 0);
  EXPECT_EQ(fw::TiffLinesDecodedAtOnce(dir.path() / "cut.tif"), 0);
  EXPECT_EQ(fw::TiffLinesDecodedAtOnce(dir.path() / "missing.tif"), 0);
}

}  // namespace
