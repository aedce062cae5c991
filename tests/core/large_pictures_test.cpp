// Large pictures and large limits on the real program: whatever a picture's
// decoder holds, and up to the largest limits the settings window takes,
// each picture is sized within 1 GiB of memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/fault_files.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct LargeCase {
  const char* name;
  const char* file;
  std::function<void(const fs::path&)> write;
  const char* prefs;  // none when empty: the default limits
  int copy_width, copy_height;
};

void PrintTo(const LargeCase& c, std::ostream* out) { *out << c.name; }

// 72 megapixels, more than the copy and the picture could be held together.
std::function<void(const fs::path&)> Large(bool interlaced = false) {
  return [interlaced](const fs::path& file) {
    WriteTestPicture(file, 9000, 8000, {.noise = false, .interlaced = interlaced});
  };
}

const LargeCase kLargeCases[] = {
    // Their decoders hand them over a few lines at a time.
    {"Png", "large.png", Large(), "", 1215, 1080},
    {"Tiff", "large.tif", Large(), "", 1215, 1080},
    // Its decoder holds every coefficient: 432 MB with colour at full size.
    {"ProgressiveJpeg", "progressive.jpg", Large(true), "", 1215, 1080},
    // Its decoder holds the whole picture.
    {"InterlacedPng", "interlaced.png", Large(true), "", 1215, 1080},
    {"PhotoToLimitsOf9000", "photo.jpg", [](const fs::path& file) { WriteTestPicture(file, 6000, 4000); },
     "9000\n9000\n999999\n", 9000, 6000},
    // 2^28 pixels, the most a picture may have, to the largest copy the
    // settings window allows; a limit in kilobytes that the first save meets.
    {"TheLargestPictureToTheLargestCopy", "panorama.png",
     [](const fs::path& file) { WriteBlackPng(file, 16384, 16384); }, "9999\n9999\n999999\n", 9999, 9999},
};

class LargePictures : public ::testing::TestWithParam<LargeCase> {
 protected:
  TempDir pictures_;
  TempDir config_;
  TempDir runtime_;
};

TEST_P(LargePictures, AreSizedWithinTheirMemory) {
  const LargeCase& c = GetParam();
  const fs::path file = pictures_.path() / c.file;
  c.write(file);
  if (*c.prefs != '\0') WriteFileText(config_.path() / "QuorvanePrefs.txt", c.prefs);

  ProgramOptions options;
  options.timeout = std::chrono::minutes(5);
  const ProgramResult result = RunProgram({file.string()},
                                          {{"XDG_CONFIG_HOME", config_.path().string()},
                                           {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                           {"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"QT_QPA_PLATFORM", ""}},
                                          options);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  const PictureInfo copy = ReadPictureInfo(pictures_.path() / ("QVZ_" + std::string(c.file)));
  EXPECT_EQ(copy.loader, "jpegload");
  EXPECT_EQ(copy.width, c.copy_width);
  EXPECT_EQ(copy.height, c.copy_height);
  if (kResidentSizeIsMeaningful) {
    EXPECT_LT(result.peak_resident_kb, kMaxResidentKbForLargePictures);
  }
}

INSTANTIATE_TEST_SUITE_P(LargePictures, LargePictures, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

}  // namespace
