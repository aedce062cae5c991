// Pictures read from real files, drawn, and saved as JPEG.
#include "framework/picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <vips/vips8>

#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/picture_internal.h"
#include "tests/support/fault_files.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::Colour;
using testing_support::HiddenEntries;
using testing_support::kTopLeftMark;
using testing_support::kTopRightMark;
using testing_support::MaxDifference;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::TestPictureOptions;
using testing_support::WriteFileText;

namespace {

// Wraps a path as the FolderItem that Save takes.
std::shared_ptr<fw::FolderItem> Item(const fs::path& path) { return std::make_shared<fw::FolderItem>(path); }

// The whole of `source` drawn into a new picture of width x height.
std::shared_ptr<fw::Picture> Drawn(const std::shared_ptr<fw::Picture>& source, int width, int height) {
  // A new picture starts transparent, so whatever source leaves uncovered stays clear. The pixels
  // of a file are first read when it is drawn, so most read errors surface here, not in
  // OpenPictureFile.
  auto picture = std::make_shared<fw::Picture>(width, height);
  picture->Graphics()->DrawPicture(source, 0, 0, width, height, 0, 0, source->Width(), source->Height());
  return picture;
}

Colour RgbaAt(const fw::RgbaPixels& pixels, int x, int y) {
  // Rows are packed at 4 bytes per pixel with no padding: in a 3000-wide picture, (1, 0) starts at
  // byte 4 and (0, 1) at byte 12000. The size_t cast keeps y * width from overflowing int in large
  // pictures.
  const uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
  return Colour{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
}

// The message of the IOException that `action` raises; fails the test when
// it raises none.
std::string IOExceptionMessage(const std::function<void()>& action) {
  try {
    // Any exception other than IOException escapes and fails the test on its own.
    action();
  } catch (const fw::IOException& e) {
    return e.Message();
  }
  // Reached only when action returned normally.
  ADD_FAILURE() << "raised no IOException";
  return {};
}

// ---- Opening

TEST(Picture, NonPicturesOpenAsNil) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // Each case must make OpenPictureFile return null, not raise, including a missing path and a
  // folder.
  const Case cases[] = {
      {"text file", [](const fs::path& p) { WriteFileText(p, "Width: 1920\nHeight: 1080\n"); }},
      {"zero bytes", [](const fs::path& p) { WriteFileText(p, ""); }},
      {"missing file", [](const fs::path&) {}},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"header cut short",
       [](const fs::path& p) {
         // A valid picture cut to its first 40 bytes, too short for a whole header.
         testing_support::WriteTestPicture(p, 64, 48);
         WriteFileText(p, ReadFileText(p).substr(0, 40));
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "photo.jpg";
    c.make(file);
    EXPECT_FALSE(fw::OpenPictureFile(file)) << c.name;
  }
}

TEST(Picture, APictureOverThePixelLimitRaisesWhenOpenedOrDrawn) {
  struct Case {
    const char* file;
    int width, height;
    bool too_large;
  };
  // The limit is 16384 x 16384: that exact size opens, and one column more is refused.
  const Case cases[] = {
      {"photo.jpg", 30000, 30000, true},
      {"scan.png", 20000, 15000, true},
      {"square.png", 16384, 16384, false},  // exactly the limit
      {"wide.jpg", 16385, 16384, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / c.file;
    testing_support::WriteTestPicture(file, 16, 16);
    // ClaimPictureSize rewrites the header's stated size, so a 16-pixel file stands in for a huge
    // one and only the header is checked.
    testing_support::ClaimPictureSize(file, c.width, c.height);
    // For 20000 x 15000, for example: Cannot read "<path>": the picture is too large (20000 x
    // 15000 pixels).
    const std::string too_large = "Cannot read \"" + file.string() + "\": the picture is too large (" +
                                  std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels)";
    if (c.too_large) {
      EXPECT_EQ(IOExceptionMessage([&] { fw::OpenPictureFile(file); }), too_large) << c.file;
    } else {
      auto picture = fw::OpenPictureFile(file);
      ASSERT_TRUE(picture) << c.file;
      EXPECT_EQ(picture->Width(), c.width) << c.file;
    }
  }

  // A file that grows past the limit between opening and drawing.
  TempDir dir;
  const fs::path file = dir.path() / "scan.png";
  testing_support::WriteTestPicture(file, 16, 16);
  auto picture = fw::OpenPictureFile(file);
  ASSERT_TRUE(picture);
  // The picture was opened at 16 x 16, yet drawing raises the same too-large message. This shows
  // that drawing checks the file's header again, not the size seen when it was opened.
  testing_support::ClaimPictureSize(file, 20000, 15000);
  EXPECT_EQ(IOExceptionMessage([&] { Drawn(picture, 8, 8); }),
            "Cannot read \"" + file.string() + "\": the picture is too large (20000 x 15000 pixels)");
}

TEST(Picture, ALargeJpegIsDrawnBaselineOrProgressive) {
  // 72 megapixels, more than the copy and the picture could be held
  // together: a baseline file streams, and a progressive one's coefficients
  // (colour at half size each way) take 216 MB.
  for (const bool progressive : {false, true}) {
    TempDir dir;
    const fs::path file = dir.path() / "panorama.jpg";
    (vips::VImage::black(9000, 8000, vips::VImage::option()->set("bands", 3)) + std::vector<double>{200, 100, 50})
        .cast(VIPS_FORMAT_UCHAR)
        .jpegsave(file.c_str(), vips::VImage::option()->set("interlace", progressive));
    // 9000 x 8000 drawn at a third each way: 9000 / 3 = 3000, and 8000 / 3 = 2666.7, rounded to
    // 2667.
    auto picture = fw::OpenPictureFile(file);
    ASSERT_TRUE(picture) << progressive;
    const fw::RgbaPixels pixels = fw::PictureToRgba(*Drawn(picture, 3000, 2667));
    EXPECT_EQ(pixels.width, 3000) << progressive;
    // The file is one flat colour, so after JPEG and the resize the middle must stay within 4
    // levels of it, opaque.
    EXPECT_LT(MaxDifference(RgbaAt(pixels, 1500, 1300), Colour{200, 100, 50, 255}), 4) << progressive;
  }
}

TEST(Picture, APictureWhoseDecoderWouldHoldTooMuchIsRefusedBeforeDecoding) {
  // Small files whose headers claim 2^28 pixels: decoded, they would fail
  // for want of data, so the message shows they were refused before.
  struct Case {
    const char* file;
    TestPictureOptions options;
  };
  const Case cases[] = {
      // Every coefficient at full resolution: 1.6 GB.
      {"progressive.jpg", {.quality = 95, .interlaced = true}},
      // 16-bit colour and alpha, held whole: 2.1 GB.
      {"interlaced.png", {.alpha = true, .sixteen_bit = true, .interlaced = true}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / c.file;
    testing_support::WriteTestPicture(file, 64, 64, c.options);
    // 16384 x 16384 is 2^28 pixels, exactly at the opening limit, so the file opens. Only drawing
    // refuses it, with "Cannot draw" in place of "Cannot read" and with the draw size in the
    // message.
    testing_support::ClaimPictureSize(file, 16384, 16384);
    auto picture = fw::OpenPictureFile(file);
    ASSERT_TRUE(picture) << c.file;
    EXPECT_EQ(IOExceptionMessage([&] { Drawn(picture, 1080, 1080); }),
              "Cannot draw \"" + file.string() +
                  "\": the picture is too large (16384 x 16384 pixels) to hold in memory while it is drawn at "
                  "1080 x 1080 pixels")
        << c.file;
  }
}

TEST(Picture, AFileReplacedByAnotherPictureBetweenOpeningAndDrawingIsRefused) {
  struct Case {
    const char* file;
    int draw_width;  // of 800: the JPEG decoder shrinks by 4 for 50
  };
  // 800 wide drawn at 400 or 50; at 50 the JPEG decoder is asked to shrink while it loads, which
  // is a second path to check.
  const Case cases[] = {{"photo.jpg", 400}, {"photo.jpg", 50}, {"scan.png", 400}};
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / c.file;
    testing_support::WriteTestPicture(file, 800, 600);
    auto picture = fw::OpenPictureFile(file);
    ASSERT_TRUE(picture) << c.file;
    // As many pixels, the other way round.
    testing_support::WriteTestPicture(file, 600, 800);
    EXPECT_EQ(IOExceptionMessage([&] { Drawn(picture, c.draw_width, c.draw_width * 3 / 4); }),
              "Cannot read \"" + file.string() +
                  "\": the file changed while it was read (its picture is no longer 800 x 600 pixels)")
        << c.file << " at " << c.draw_width;
  }
}

TEST(Picture, AFileRewrittenWithOtherContentBetweenOpeningAndDrawingSaysSo) {
  // The same size, so that only the decoder can tell: each decoder fails in
  // a way of its own ("Not a JPEG file: starts with 0x89 0x50", a decoder
  // option the new format does not know), none of which tells the person
  // what happened. (Another picture of the same size that decodes as asked
  // is simply what the file now holds.)
  struct Case {
    const char* file;
    const char* replaced_by;  // a picture of this format, the same size, or garbage
    int draw_width;           // of 800: the JPEG decoder is asked to shrink by 4 for 50
  };
  const Case cases[] = {{"photo.jpg", "scan.png", 50}, {"photo.jpg", "garbage", 400}, {"scan.png", "garbage", 400}};
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / c.file;
    testing_support::WriteTestPicture(file, 800, 600);
    auto picture = fw::OpenPictureFile(file);
    ASSERT_TRUE(picture) << c.file;
    const fs::path other = dir.path() / c.replaced_by;
    if (std::string(c.replaced_by) == "garbage") {
      // Garbage of exactly the original byte length, so the file's size gives nothing away.
      WriteFileText(other, std::string(ReadFileText(file).size(), 'x'));
    } else {
      testing_support::WriteTestPicture(other, 800, 600);
    }
    // Puts the new content at the path that the picture was opened from.
    fs::rename(other, file);
    const std::string message = IOExceptionMessage([&] { Drawn(picture, c.draw_width, c.draw_width * 3 / 4); });
    // rfind(prefix, 0) == 0 tests that the message starts with the prefix. Only the start is
    // fixed, since what follows depends on the decoder.
    EXPECT_EQ(message.rfind("Cannot read \"" + file.string() + "\": the file changed while it was read", 0), 0u)
        << c.file << " replaced by " << c.replaced_by << ": " << message;
  }
}

TEST(Picture, AFileCutShortOpensButRaisesWhenDrawn) {
  struct Case {
    const char* file;
    int draw_width;  // of 256: smaller ones let the JPEG decoder shrink
  };
  // 256 draws at full size; 32 lets the JPEG decoder shrink while it loads, so both decode paths
  // meet the cut.
  const Case cases[] = {{"photo.jpg", 256}, {"photo.jpg", 32}, {"scan.png", 256}, {"scan.png", 32}};
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / c.file;
    testing_support::WriteTestPicture(file, 256, 192);
    auto whole = fw::OpenPictureFile(file);
    ASSERT_TRUE(whole) << c.file;
    // The whole file draws first, so the failure below comes from the cut and not from the
    // picture.
    EXPECT_EQ(fw::PictureToRgba(*Drawn(whole, c.draw_width, c.draw_width * 3 / 4)).width, c.draw_width);

    // Half of the file: the header and the top of the pixel data.
    const std::string bytes = ReadFileText(file);
    // Half the bytes keep the whole header, so the file still opens as a picture.
    WriteFileText(file, bytes.substr(0, bytes.size() / 2));
    auto cut = fw::OpenPictureFile(file);
    ASSERT_TRUE(cut) << c.file << ": its header reads, so it is a picture";
    const std::string message = IOExceptionMessage([&] { Drawn(cut, c.draw_width, c.draw_width * 3 / 4); });
    EXPECT_EQ(message.rfind("Cannot read \"" + file.string() + "\": ", 0), 0u)
        << c.file << " at " << c.draw_width << ": " << message;
  }
}

TEST(Picture, AJpegWithoutItsEndMarkerDecodesAsTheWholeFileUnlessCut) {
  // Baseline and progressive, drawn whole and at an eighth of the size,
  // which the decoder does on its own.
  for (const bool progressive : {false, true}) {
    for (const int draw_width : {256, 32}) {
      TempDir dir;
      const fs::path whole = dir.path() / "whole.jpg";
      const fs::path unended = dir.path() / "unended.jpg";
      testing_support::WriteTestPicture(whole, 256, 192, {.interlaced = progressive});
      fs::copy_file(whole, unended);
      // RemoveJpegEndMarker strips the marker that closes a JPEG; the data before it is left
      // complete.
      testing_support::RemoveJpegEndMarker(unended);
      const std::string what = (progressive ? "progressive at " : "baseline at ") + std::to_string(draw_width);

      auto picture = fw::OpenPictureFile(unended);
      ASSERT_TRUE(picture) << what;
      const int draw_height = draw_width * 3 / 4;
      // The reference is the intact file drawn at the same size; the unended one must match it
      // byte for byte.
      const fw::RgbaPixels expected = fw::PictureToRgba(*Drawn(fw::OpenPictureFile(whole), draw_width, draw_height));
      EXPECT_EQ(fw::PictureToRgba(*Drawn(picture, draw_width, draw_height)).rgba, expected.rgba) << what;

      // Cut a few bytes before its end, in the last of its picture data.
      const std::string bytes = ReadFileText(unended);
      // Dropping 8 bytes cuts into the last of the compressed data. The message must still begin
      // with the path and carry the JPEG decoder's own "Premature end of input file" text.
      WriteFileText(unended, bytes.substr(0, bytes.size() - 8));
      auto cut = fw::OpenPictureFile(unended);
      ASSERT_TRUE(cut) << what;
      const std::string message = IOExceptionMessage([&] { Drawn(cut, draw_width, draw_height); });
      EXPECT_EQ(message.rfind("Cannot read \"" + unended.string() + "\": ", 0), 0u) << what << ": " << message;
      EXPECT_NE(message.find("Premature end of input file"), std::string::npos) << what << ": " << message;
    }
  }
}

TEST(Picture, EachFormatOpensAndDraws) {
  for (const char* extension : {".jpg", ".png", ".tif", ".webp", ".gif", ".heic", ".avif"}) {
    TempDir dir;
    const fs::path file = dir.path() / (std::string("in") + extension);
    // Corner marks on a flat picture; drawn at half size, pixel (2, 2) lies inside the top-left
    // mark. The 40-level margin allows for the lossy formats.
    testing_support::WriteTestPicture(file, 64, 48, {.noise = false, .quality = 95, .corner_marks = true});

    auto picture = fw::OpenPictureFile(file);
    ASSERT_TRUE(picture) << extension;
    EXPECT_EQ(picture->Width(), 64) << extension;
    EXPECT_EQ(picture->Height(), 48) << extension;
    const fw::RgbaPixels pixels = fw::PictureToRgba(*Drawn(picture, 32, 24));
    EXPECT_LT(MaxDifference(RgbaAt(pixels, 2, 2), kTopLeftMark), 40) << extension << RgbaAt(pixels, 2, 2);
  }
}

TEST(Picture, OpensAFileWhoseNameLooksLikeLoadOptions) {
  TempDir dir;
  // In libvips, a name followed by options in square brackets would be read as load options. Had
  // "[shrink=8]" been applied, the picture would be 8 wide, not 64, so the literal name must be
  // used.
  const fs::path file = dir.path() / "holiday.jpg[shrink=8]";
  testing_support::WriteTestPicture(dir.path() / "holiday.jpg", 64, 48);
  fs::rename(dir.path() / "holiday.jpg", file);

  auto picture = fw::OpenPictureFile(file);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 64);
  EXPECT_EQ(fw::PictureToRgba(*picture).width, 64);
}

TEST(Picture, ThePixelsAreReadWhenFirstDrawnAndNeverAgain) {
  TempDir dir;
  const fs::path drawn_file = dir.path() / "drawn.jpg";
  const fs::path undrawn_file = dir.path() / "undrawn.jpg";
  testing_support::WriteTestPicture(drawn_file, 120, 80);
  testing_support::WriteTestPicture(undrawn_file, 120, 80);
  auto drawn = fw::OpenPictureFile(drawn_file);
  auto undrawn = fw::OpenPictureFile(undrawn_file);
  ASSERT_TRUE(drawn && undrawn);
  // Drawing drawn reads its pixels now, and they are kept in memory.
  const fw::RgbaPixels first = fw::PictureToRgba(*Drawn(drawn, 30, 20));

  fs::remove(drawn_file);
  fs::remove(undrawn_file);
  // Both files are gone. drawn still draws the same pixels, while undrawn, never read, raises an
  // IOException that names its file.
  EXPECT_EQ(fw::PictureToRgba(*Drawn(drawn, 30, 20)).rgba, first.rgba);
  try {
    Drawn(undrawn, 30, 20);
    FAIL() << "drew a picture whose file is gone";
  } catch (const fw::IOException& e) {
    EXPECT_NE(e.Message().find(undrawn_file.string()), std::string::npos) << e.Message();
  }
}

// ---- Drawing

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

class PictureOrientation : public testing::TestWithParam<std::tuple<int, double>> {};

TEST_P(PictureOrientation, IsShownAsAPersonSeesItAtTheExactSize) {
  // orientation is the EXIF value 1-8, and scale is 0.25 to reduce or 2.5 to enlarge.
  const auto [orientation, scale] = GetParam();
  // Where a person sees the stored top-left and top-right corners, by EXIF
  // orientation.
  struct Landing {
    Corner top_left, top_right;
  };
  // Indexed by orientation, so entry 0 is unused. For example, under 6 the stored top-left is seen
  // at the top right and the stored top-right at the bottom right.
  const Landing landings[] = {{},  // no orientation 0
                              {kTopLeft, kTopRight},
                              {kTopRight, kTopLeft},
                              {kBottomRight, kBottomLeft},
                              {kBottomLeft, kBottomRight},
                              {kTopLeft, kBottomLeft},
                              {kTopRight, kBottomRight},
                              {kBottomRight, kTopRight},
                              {kBottomLeft, kTopLeft}};
  TempDir dir;
  const fs::path in = dir.path() / "in.jpg";
  const fs::path out = dir.path() / "out.jpg";
  testing_support::WriteTestPicture(in, 120, 80,
                                    {.orientation = orientation, .noise = false, .quality = 95, .corner_marks = true});

  auto source = fw::OpenPictureFile(in);
  ASSERT_TRUE(source);
  // Orientations 5-8 turn the picture a quarter, swapping its sides: 120 x 80 stored is seen as 80
  // x 120.
  const bool turned = orientation >= 5;
  ASSERT_EQ(source->Width(), turned ? 80 : 120);
  ASSERT_EQ(source->Height(), turned ? 120 : 80);
  // For example, orientation 6 at 0.25 gives 80 * 0.25 = 20 by 120 * 0.25 = 30.
  const int width = int(source->Width() * scale);
  const int height = int(source->Height() * scale);
  Drawn(source, width, height)->Save(Item(out), fw::Picture::kFormatJPEG, 95);

  const testing_support::PictureInfo info = testing_support::ReadPictureInfo(out);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  // The pixels are already turned, so the saved file must say orientation 1, or a viewer would
  // turn it again.
  EXPECT_EQ(info.orientation, 1) << "the saved file would be turned twice";
  auto mean_at = [&](Corner corner) {
    // Averages the eighth of each side at the given corner, enough to cover a mark and little
    // else.
    const int w = width / 8, h = height / 8;
    const int left = corner == kTopRight || corner == kBottomRight ? width - w : 0;
    const int top = corner == kBottomLeft || corner == kBottomRight ? height - h : 0;
    return testing_support::MeanColour(out, left, top, w, h);
  };
  for (Corner corner : {kTopLeft, kTopRight, kBottomLeft, kBottomRight}) {
    const Colour seen = mean_at(corner);
    if (corner == landings[orientation].top_left) {
      EXPECT_LT(MaxDifference(seen, kTopLeftMark), 30) << "corner " << corner << seen;
    } else if (corner == landings[orientation].top_right) {
      EXPECT_LT(MaxDifference(seen, kTopRightMark), 30) << "corner " << corner << seen;
    } else {
      // The two corners that hold no mark must be more than 90 levels from both marks.
      EXPECT_GT(std::min(MaxDifference(seen, kTopLeftMark), MaxDifference(seen, kTopRightMark)), 90)
          << "corner " << corner << seen;
    }
  }
}

// Range(1, 9) gives orientations 1 to 8; with two scales that makes 16 tests.
INSTANTIATE_TEST_SUITE_P(DownAndUp, PictureOrientation,
                         testing::Combine(testing::Range(1, 9), testing::Values(0.25, 2.5)),
                         [](const testing::TestParamInfo<std::tuple<int, double>>& info) {
                           return "orientation_" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) < 1 ? "_reduced" : "_enlarged");
                         });

TEST(Picture, EnlargingKeepsEdgesInPlace) {
  TempDir dir;
  testing_support::WriteTestPicture(dir.path() / "black.png", 10, 4, {.fill = Colour{0, 0, 0}});
  testing_support::WriteTestPicture(dir.path() / "white.png", 5, 4, {.fill = Colour{255, 255, 255}});
  auto black = fw::OpenPictureFile(dir.path() / "black.png");
  auto white = fw::OpenPictureFile(dir.path() / "white.png");
  ASSERT_TRUE(black && white);
  // Black in columns 0-4, white in 5-9.
  auto edge = Drawn(black, 10, 4);
  // Destination (5, 0, 5, 4) puts the white picture over the right half.
  edge->Graphics()->DrawPicture(white, 5, 0, 5, 4, 0, 0, 5, 4);

  // Four times as wide, the edge lies between columns 19 and 20, which
  // straddle it evenly; a shift of half a pixel either way breaks the balance.
  const fw::RgbaPixels pixels = fw::PictureToRgba(*Drawn(edge, 40, 4));
  const Colour left = RgbaAt(pixels, 19, 1), right = RgbaAt(pixels, 20, 1);
  // The two pixels that straddle the edge must share the change evenly, summing to about 255, with
  // the left one darker.
  EXPECT_NEAR(left.r + right.r, 255, 4) << left << right;
  EXPECT_LT(left.r, right.r);
  // Two pixels from the edge, each side is pure black or pure white again.
  EXPECT_EQ(RgbaAt(pixels, 17, 1).r, 0);
  EXPECT_EQ(RgbaAt(pixels, 22, 1).r, 255);
}

TEST(Picture, TransparencyIsResampledWithoutBleedingAndSavedOnWhite) {
  TempDir dir;
  const fs::path in = dir.path() / "logo.png";
  const fs::path deep = dir.path() / "deep.png";
  const fs::path out = dir.path() / "out.jpg";
  // logo is transparent on its left half and opaque red on its right. deep is 16-bit with alpha
  // 0.5, which becomes 128 in 8 bits, within 1.
  testing_support::WriteTestPicture(in, 80, 40, {.alpha = true, .noise = false, .fill = Colour{255, 0, 0}});
  testing_support::WriteTestPicture(deep, 8, 4, {.alpha = true, .opacity = 0.5, .sixteen_bit = true, .noise = false});
  auto source = fw::OpenPictureFile(in);
  ASSERT_TRUE(source);

  const fw::RgbaPixels original = fw::PictureToRgba(*source);
  EXPECT_EQ(RgbaAt(original, 10, 10).a, 0);
  EXPECT_EQ(MaxDifference(RgbaAt(original, 70, 10), Colour{255, 0, 0, 255}), 0);
  EXPECT_NEAR(RgbaAt(fw::PictureToRgba(*fw::OpenPictureFile(deep)), 6, 1).a, 128, 1);

  Drawn(source, 30, 15)->Save(Item(out), fw::Picture::kFormatJPEG, 95);
  // Saved as JPEG, transparency lies on white: the left third is white and the right third red.
  EXPECT_LT(MaxDifference(testing_support::MeanColour(out, 0, 0, 10, 15), Colour{255, 255, 255}), 4);
  EXPECT_LT(MaxDifference(testing_support::MeanColour(out, 20, 0, 10, 15), Colour{255, 0, 0}), 6);
  // Where red fades into transparency it fades into the white paper: pink,
  // never darker and never tinted by the green hidden under the transparency.
  for (int x = 0; x < 30; ++x) {
    const Colour seen = testing_support::PixelAt(out, x, 7);
    EXPECT_GT(seen.r, 245) << "x = " << x << seen;
    EXPECT_NEAR(seen.g, seen.b, 8) << "x = " << x << seen;
  }
}

TEST(Picture, ColourProfilesAndDeepPixelsBecomeSrgb) {
  const Colour red{220, 40, 40};
  struct Case {
    const char* file;
    TestPictureOptions options;
  };
  // CMYK with and without a profile, a P3 profile, and 16-bit pixels with and without alpha or a
  // profile: all must come out as the same sRGB red.
  const Case cases[] = {
      {"cmyk.jpg", {.cmyk = true, .noise = false, .fill = red}},
      {"cmyk-profile.jpg", {.cmyk = true, .noise = false, .fill = red, .profile = "cmyk"}},
      {"cmyk.tif", {.cmyk = true, .noise = false, .fill = red}},
      {"p3.jpg", {.noise = false, .fill = red, .profile = "p3"}},
      {"deep.png", {.sixteen_bit = true, .noise = false, .fill = red}},
      {"deep-p3.tif", {.sixteen_bit = true, .noise = false, .fill = red, .profile = "p3"}},
      {"deep-alpha.png", {.alpha = true, .sixteen_bit = true, .noise = false, .fill = red}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.path() / c.file;
    const fs::path out = dir.path() / "out.jpg";
    testing_support::WriteTestPicture(in, 40, 30, c.options);
    auto source = fw::OpenPictureFile(in);
    ASSERT_TRUE(source) << c.file;
    Drawn(source, 20, 15)->Save(Item(out), fw::Picture::kFormatJPEG, 95);

    const testing_support::PictureInfo info = testing_support::ReadPictureInfo(out);
    // Every case must save as 3-band sRGB, with CMYK, alpha and 16-bit pixels all converted away.
    EXPECT_EQ(info.interpretation, "srgb") << c.file;
    EXPECT_EQ(info.bands, 3) << c.file;
    // A 4 x 6 patch away from the edges, where resampling has not blended anything in.
    const Colour seen = testing_support::MeanColour(out, 14, 4, 4, 6);
    EXPECT_LT(MaxDifference(seen, red), 12) << c.file << seen;
  }
}

TEST(Picture, AColourProfileIsReadWithAnIntentItOffers) {
  // A CMYK profile that offers only the perceptual intent and whose inks
  // differ from those of libvips' own CMYK profile: read with the relative
  // intent, libvips quietly used its own instead, 26 to 190 levels off.
  // There and back through the profile's perceptual tables, a colour moves
  // by up to 13 levels.
  TempDir dir;
  const fs::path profile = dir.path() / "perceptual.icc";
  testing_support::WritePerceptualOnlyCmykProfile(profile);
  const Colour colours[] = {{220, 40, 40}, {100, 150, 200}, {128, 128, 128}, {240, 230, 200}, {30, 60, 40}};
  for (const Colour& colour : colours) {
    const fs::path in = dir.path() / "cmyk.jpg";
    const fs::path out = dir.path() / "out.jpg";
    testing_support::WriteTestPicture(
        in, 40, 30,
        {.cmyk = true, .noise = false, .quality = 95, .fill = colour, .profile = profile.c_str(), .perceptual = true});
    auto source = fw::OpenPictureFile(in);
    ASSERT_TRUE(source);
    Drawn(source, 20, 15)->Save(Item(out), fw::Picture::kFormatJPEG, 95);
    const Colour seen = testing_support::MeanColour(out, 4, 4, 12, 7);
    // 16 levels allow for the profile's round trip of up to 13 plus the JPEG loss.
    EXPECT_LT(MaxDifference(seen, colour), 16) << colour << seen;
  }
}

TEST(Picture, DrawsPartsOfPicturesOverWhatIsThere) {
  TempDir dir;
  const fs::path marks = dir.path() / "marks.png";
  const fs::path logo = dir.path() / "logo.png";
  testing_support::WriteTestPicture(marks, 40, 40, {.noise = false, .corner_marks = true});
  testing_support::WriteTestPicture(logo, 40, 40, {.alpha = true, .noise = false, .fill = Colour{0, 0, 255}});
  auto source = fw::OpenPictureFile(marks);
  auto overlay = fw::OpenPictureFile(logo);
  ASSERT_TRUE(source && overlay);

  // The source's top-right quarter, twice as large, partly beyond the bottom.
  auto picture = std::make_shared<fw::Picture>(60, 40);
  // Arguments are the destination x, y, width and height, then the source's. The source's quarter
  // (20, 0, 20, 20) is doubled into (20, 10, 40, 40) of a 60 x 40 picture, so its bottom 10 rows
  // fall outside and are dropped.
  picture->Graphics()->DrawPicture(source, 20, 10, 40, 40, 20, 0, 20, 20);
  const fw::RgbaPixels pixels = fw::PictureToRgba(*picture);
  EXPECT_EQ(RgbaAt(pixels, 10, 20).a, 0) << "left of the destination";
  EXPECT_EQ(RgbaAt(pixels, 50, 5).a, 0) << "above the destination";
  EXPECT_LT(MaxDifference(RgbaAt(pixels, 50, 20), kTopRightMark), 8) << RgbaAt(pixels, 50, 20);
  // Pixel centres map as 20 + (30.5 - 20) / 2 - 0.5 = 24.75 across and (20.5 - 10) / 2 - 0.5 =
  // 4.75 down.
  const Colour gradient = RgbaAt(pixels, 30, 20);  // source (24.75, 4.75)
  EXPECT_LT(MaxDifference(gradient, Colour{162, 31, 128}), 6) << gradient;

  // A picture transparent on its left half (x < 30 here) covers only the right.
  picture->Graphics()->DrawPicture(overlay, 0, 0, 60, 40, 0, 0, 40, 40);
  const fw::RgbaPixels covered = fw::PictureToRgba(*picture);
  EXPECT_LT(MaxDifference(RgbaAt(covered, 55, 20), Colour{0, 0, 255}), 8) << RgbaAt(covered, 55, 20);
  // Under the transparent half, the pixels are unchanged within 2 levels, and the clear area stays
  // clear.
  EXPECT_LT(MaxDifference(RgbaAt(covered, 25, 20), RgbaAt(pixels, 25, 20)), 2) << RgbaAt(covered, 25, 20);
  EXPECT_EQ(RgbaAt(covered, 10, 20).a, 0);
}

// ---- A new picture

TEST(Picture, NewPicturesTakeSidesFrom1To32767AndStartTransparent) {
  // Each side must lie within 1 to 32767; zero, negative and 32768 are refused with one message.
  const std::pair<int, int> bad[] = {{0, 1}, {1, 0}, {-1, 5}, {32768, 1}, {1, 32768}};
  for (auto [width, height] : bad) {
    try {
      fw::Picture picture(width, height);
      ADD_FAILURE() << width << " x " << height;
    } catch (const fw::OutOfBoundsException& e) {
      EXPECT_EQ(e.Message(), "Width/Height needs to be in the range 1-32767");
    }
  }
  fw::Picture largest(32767, 32767);
  EXPECT_EQ(largest.Width(), 32767);

  TempDir dir;
  const fs::path out = dir.path() / "blank.jpg";
  // Saved as JPEG, the transparent new picture becomes white.
  std::make_shared<fw::Picture>(8, 6)->Save(Item(out), fw::Picture::kFormatJPEG);
  EXPECT_LT(MaxDifference(testing_support::MeanColour(out, 0, 0, 8, 6), Colour{255, 255, 255}), 2);
}

// ---- Saving

TEST(Picture, SaveChecksQualityThenFileThenFormat) {
  struct Case {
    bool file;
    int32_t format;
    int32_t quality;
    std::string exception;
    std::string message;
  };
  // The cases fix the order of checks. A bad quality is reported even with no file or a bad
  // format; a missing file is reported before a bad format; and -1 is a valid quality, so only the
  // format fails in the last case.
  const Case cases[] = {
      {true, 151, 101, "OutOfBoundsException", "The compression value is out of range, valid values are 0-100"},
      {false, 151, -2, "OutOfBoundsException", "The compression value is out of range, valid values are 0-100"},
      {false, 0, 50, "NilObjectException", "The folder item passed cannot be nil"},
      {true, 152, -1, "UnsupportedOperationException",
       "Cannot save a picture in format 152: only JPEG (151) is supported"},
  };
  TempDir dir;
  const fs::path out = dir.path() / "out.jpg";
  auto picture = std::make_shared<fw::Picture>(4, 4);
  for (const Case& c : cases) {
    try {
      picture->Save(c.file ? Item(out) : nullptr, c.format, c.quality);
      ADD_FAILURE() << c.exception << " expected";
    } catch (const fw::RuntimeException& e) {
      EXPECT_STREQ(e.ClassName(), c.exception.c_str());
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // No failed save may leave a file behind.
  EXPECT_FALSE(fs::exists(out));
}

TEST(Picture, SavedJpegGrowsWithQualityAndDefaultsTo80) {
  TempDir dir;
  const fs::path in = dir.path() / "in.png";
  testing_support::WriteTestPicture(in, 200, 150);
  auto picture = Drawn(fw::OpenPictureFile(in), 200, 150);
  auto saved = [&](int quality) {
    const fs::path out = dir.path() / ("q" + std::to_string(quality) + ".jpg");
    picture->Save(Item(out), fw::Picture::kFormatJPEG, quality);
    return ReadFileText(out);
  };
  EXPECT_GT(saved(100).size(), saved(50).size());
  EXPECT_GT(saved(50).size(), saved(0).size());
  // -1 gives exactly the bytes of quality 80, so it stands for the default.
  EXPECT_EQ(saved(-1), saved(80));
  const testing_support::PictureInfo info = testing_support::ReadPictureInfo(dir.path() / "q0.jpg");
  EXPECT_EQ(info.loader, "jpegload");
  EXPECT_EQ(info.width, 200);
}

TEST(Picture, QualityPicksTheQuantisationTables) {
  struct Case {
    int quality;
    int every_entry;  // in both the brightness and the colour table
  };
  // libjpeg reads 0 as 1, whose tables, kept to baseline, are all 255.
  const Case cases[] = {{100, 1}, {0, 255}};
  TempDir dir;
  auto picture = std::make_shared<fw::Picture>(16, 16);
  for (const Case& c : cases) {
    const fs::path out = dir.path() / ("q" + std::to_string(c.quality) + ".jpg");
    picture->Save(Item(out), fw::Picture::kFormatJPEG, c.quality);
    for (int table : {0, 1}) {
      EXPECT_EQ(testing_support::JpegQuantTable(out, table), std::vector<int>(64, c.every_entry))
          << "quality " << c.quality << ", table " << table;
    }
  }
}

TEST(Picture, QuantisationTablesAreReadInRowOrderAtEitherPrecision) {
  // A hand-made file: table 1 with 16-bit entries holding their own position
  // in zigzag order, and nothing after the start of the scan.
  std::string bytes = "\xFF\xD8\xFF\xDB";
  // The marker segment's length counts itself (2), the precision/id byte (1) and 64 two-byte
  // entries (128). 0x11 means 16-bit entries in table 1.
  bytes += std::string{char(0), char(2 + 1 + 128), char(0x11)};
  // Each entry holds its own zigzag position k, high byte first.
  for (int k = 0; k < 64; ++k) bytes += std::string{char(k >> 8), char(k)};
  // The start-of-scan marker ends the file, so only the header's tables can be read.
  bytes += "\xFF\xDA";
  TempDir dir;
  const fs::path file = dir.path() / "tables.jpg";
  WriteFileText(file, bytes);

  // The helper returns the table in row order, so entry k of the zigzag lands at its row-major
  // index.
  const std::vector<int> table = testing_support::JpegQuantTable(file, 1);
  ASSERT_EQ(table.size(), 64u);
  // The zigzag runs 0, 1 along the top row, then 2 below the first, 3 down
  // the diagonal; the last entry is the bottom right.
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 1);
  EXPECT_EQ(table[8], 2);
  EXPECT_EQ(table[16], 3);
  EXPECT_EQ(table[63], 63);
  // The file defines no table 0, so asking for it raises.
  EXPECT_THROW(testing_support::JpegQuantTable(file, 0), std::runtime_error);
}

TEST(Picture, SavesUnderANameOfTheLongestLength) {
  TempDir dir;
  // 4 + 247 + 4 = 255 bytes, the usual limit for one name. Saving must leave no hidden entry
  // behind in the folder.
  const fs::path out = dir.path() / ("QVZ_" + std::string(247, 'p') + ".jpg");  // 255 bytes
  std::make_shared<fw::Picture>(8, 8)->Save(Item(out), fw::Picture::kFormatJPEG, 90);
  EXPECT_EQ(testing_support::ReadPictureInfo(out).width, 8);
  EXPECT_TRUE(HiddenEntries(dir.path()).empty());
}

TEST(Picture, SaveReplacesAFileOrALinkWholeAndFollowsNoLink) {
  TempDir dir;
  const fs::path out = dir.path() / "out.jpg";
  const fs::path link = dir.path() / "link.jpg";
  const fs::path target = dir.path() / "target.jpg";
  // A 3 MB file with mode 0600 to be replaced. A result under 3000 bytes shows that it was
  // replaced whole, not overwritten with its tail left in place.
  WriteFileText(out, std::string(3'000'000, 'x'));
  ::chmod(out.c_str(), 0600);
  WriteFileText(target, "left alone");
  fs::create_symlink(target, link);
  // Umask 027 on a new picture gives 0666 & ~027 = 0640, and the check below shows that the old
  // 0600 was not kept.
  const mode_t saved_umask = ::umask(027);

  auto picture = std::make_shared<fw::Picture>(16, 16);
  picture->Save(Item(out), fw::Picture::kFormatJPEG, 90);
  picture->Save(Item(link), fw::Picture::kFormatJPEG, 90);
  ::umask(saved_umask);

  EXPECT_LT(fs::file_size(out), 3000u);
  EXPECT_EQ(testing_support::ReadPictureInfo(out).loader, "jpegload");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0640));
  // The link itself is replaced by a regular file holding the picture, and its target is left as
  // it was.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileText(link), ReadFileText(out));
  EXPECT_EQ(ReadFileText(target), "left alone");
  EXPECT_TRUE(HiddenEntries(dir.path()).empty());
}

TEST(Picture, ASaveGetsNoPermissionThatAFileDrawnFromLacks) {
  TempDir dir;
  const fs::path shared = dir.path() / "shared.jpg";
  const fs::path group = dir.path() / "group.png";
  const fs::path other = dir.path() / "other.jpg";
  testing_support::WriteTestPicture(shared, 32, 24);
  testing_support::WriteTestPicture(group, 32, 24);
  testing_support::WriteTestPicture(other, 32, 24);
  ::chmod(shared.c_str(), 0666);
  ::chmod(group.c_str(), 0640);
  ::chmod(other.c_str(), 0604);
  const auto open = [](const fs::path& file) { return fw::OpenPictureFile(file); };
  const auto mode = [](const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; };
  // Each saved mode is 0666 masked by the umask and by the mode of every file drawn into the
  // picture.
  const mode_t saved_umask = ::umask(022);

  Drawn(open(shared), 16, 12)->Save(Item(dir.path() / "QVZ_shared.jpg"), fw::Picture::kFormatJPEG, 90);
  Drawn(open(group), 16, 12)->Save(Item(dir.path() / "QVZ_group.jpg"), fw::Picture::kFormatJPEG, 90);
  // Drawn from two files: only what both allow.
  auto both = Drawn(open(group), 16, 12);
  both->Graphics()->DrawPicture(open(other), 0, 0, 8, 6, 0, 0, 32, 24);
  both->Save(Item(dir.path() / "QVZ_both.jpg"), fw::Picture::kFormatJPEG, 90);
  ::umask(077);
  Drawn(open(other), 16, 12)->Save(Item(dir.path() / "QVZ_other.jpg"), fw::Picture::kFormatJPEG, 90);
  ::umask(saved_umask);

  // shared: 0666 & ~022 = 0644. group: 0640. both: 0640 & 0604 = 0600. other: 0604 under umask 077
  // gives 0600.
  EXPECT_EQ(mode(dir.path() / "QVZ_shared.jpg"), fs::perms(0644)) << "the umask applies";
  EXPECT_EQ(mode(dir.path() / "QVZ_group.jpg"), fs::perms(0640));
  EXPECT_EQ(mode(dir.path() / "QVZ_both.jpg"), fs::perms(0600));
  EXPECT_EQ(mode(dir.path() / "QVZ_other.jpg"), fs::perms(0600));
}

TEST(Picture, AFailedSaveRaisesIOExceptionAndLeavesNothing) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> make;  // gives the output file
  };
  const Case cases[] = {
      {"missing folder", [](const fs::path& dir) { return dir / "missing" / "out.jpg"; }},
      {"folder at the name",
       [](const fs::path& dir) {
         fs::create_directories(dir / "out.jpg" / "inside");
         return dir / "out.jpg";
       }},
      {"read-only folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "locked");
         fs::permissions(dir / "locked", fs::perms(0555));
         return dir / "locked" / "out.jpg";
       }},
  };
  auto picture = std::make_shared<fw::Picture>(16, 16);
  for (const Case& c : cases) {
    // Root can write into a folder with mode 0555, so that case cannot fail there.
    if (std::string(c.name) == "read-only folder" && ::geteuid() == 0) continue;  // root writes anyway
    TempDir dir;
    const fs::path out = c.make(dir.path());
    try {
      picture->Save(Item(out), fw::Picture::kFormatJPEG, 90);
      ADD_FAILURE() << c.name;
    } catch (const fw::IOException& e) {
      // Only the start of the message is fixed; the rest depends on the system's error.
      EXPECT_EQ(e.Message().rfind("Cannot write \"" + out.string() + "\": ", 0), 0u) << e.Message();
    }
    // The missing folder has no parent to check; in the others, the save must leave no hidden
    // entry.
    if (fs::exists(out.parent_path())) {
      EXPECT_TRUE(HiddenEntries(out.parent_path()).empty()) << c.name;
    }
  }
}

}  // namespace
