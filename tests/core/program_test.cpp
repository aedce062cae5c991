// The real program, started as a desktop launcher starts it with dropped
// files, on pictures in a temporary folder, with a temporary config folder
// and no display.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::ReadPictureInfo;
using testing_support::RunProgram;
using testing_support::EntriesIn;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;
using testing_support::WriteTestPicture;

namespace {

class Program : public ::testing::Test {
 protected:
  // Runs the program on `names` with no display, or with `display` named.
  testing_support::ProgramResult Run(const std::vector<std::string>& names, const std::string& display = "") {
    std::vector<std::string> arguments;
    for (const auto& name : names) arguments.push_back((pictures_.path() / name).string());
    return RunProgram(arguments, {{"XDG_CONFIG_HOME", config_.path().string()},
                                  {"DISPLAY", display},
                                  {"WAYLAND_DISPLAY", ""},
                                  {"QT_QPA_PLATFORM", ""}});
  }
  void WritePrefs(const std::string& text) { WriteFileText(config_.path() / "QuorvanePrefs.txt", text); }

  TempDir pictures_;
  TempDir config_;
};

TEST_F(Program, WritesAScaledCopyOfEveryPictureAndQuitsASecondAfterTheLast) {
  WriteTestPicture(pictures_.path() / "a.jpg", 3000, 2000);
  WriteTestPicture(pictures_.path() / "b.png", 400, 300);
  WriteFileText(pictures_.path() / "notes.txt", "not a picture");
  const std::string original_a = ReadFileText(pictures_.path() / "a.jpg");
  const std::string original_b = ReadFileText(pictures_.path() / "b.png");

  const auto result = Run({"a.jpg", "b.png", "notes.txt"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_GE(result.elapsed.count(), 1000);
  const auto a = ReadPictureInfo(pictures_.path() / "QVZ_a.jpg");
  EXPECT_EQ(a.loader, "jpegload");
  EXPECT_EQ(a.width, 1620);
  EXPECT_EQ(a.height, 1080);
  const auto b = ReadPictureInfo(pictures_.path() / "QVZ_b.png");
  EXPECT_EQ(b.loader, "jpegload");
  EXPECT_EQ(b.width, 1440);
  EXPECT_EQ(b.height, 1080);
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_notes.txt"));
  EXPECT_EQ(ReadFileText(pictures_.path() / "a.jpg"), original_a);
  EXPECT_EQ(ReadFileText(pictures_.path() / "b.png"), original_b);
  // Nothing else is left in the folder: no temporary files.
  EXPECT_EQ(EntriesIn(pictures_.path()), 5);
  EXPECT_EQ(ReadFileText(config_.path() / "QuorvanePrefs.txt"), "1920\n1080\n1000\n");
}

TEST_F(Program, AnUnreachableDisplayDoesNotStopTheSizing) {
  WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  const auto result = Run({"a.jpg"}, ":99");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(ReadPictureInfo(pictures_.path() / "QVZ_a.jpg").height, 1080);
}

TEST_F(Program, HonoursTheLimitsFromThePreferencesFile) {
  WritePrefs("640\n480\n60\n");
  WriteTestPicture(pictures_.path() / "photo.jpg", 2000, 1500);
  WriteTestPicture(pictures_.path() / "tiny.jpg", 2000, 1500);

  EXPECT_EQ(Run({"photo.jpg"}).exit_status, 0);
  const auto photo = ReadPictureInfo(pictures_.path() / "QVZ_photo.jpg");
  EXPECT_EQ(photo.width, 640);
  EXPECT_EQ(photo.height, 480);
  EXPECT_LT(fs::file_size(pictures_.path() / "QVZ_photo.jpg"), 60000u);

  // A limit no quality can meet keeps the quality-0 copy, whose quantising
  // steps are all the coarsest.
  WritePrefs("1920\n1080\n1\n");
  EXPECT_EQ(Run({"tiny.jpg"}).exit_status, 0);
  EXPECT_GE(fs::file_size(pictures_.path() / "QVZ_tiny.jpg"), 1000u);
  EXPECT_EQ(testing_support::JpegQuantTable(pictures_.path() / "QVZ_tiny.jpg"), std::vector<int>(64, 255));
}

TEST_F(Program, BadPicturesAreReportedAndTheGoodOnesStillSized) {
  WriteTestPicture(pictures_.path() / "good.jpg", 64, 48);
  WriteTestPicture(pictures_.path() / "cut.jpg", 400, 300);
  fs::resize_file(pictures_.path() / "cut.jpg", fs::file_size(pictures_.path() / "cut.jpg") / 2);
  WriteTestPicture(pictures_.path() / "huge.png", 16, 16);
  testing_support::ClaimPictureSize(pictures_.path() / "huge.png", 20000, 15000);

  const auto result = Run({"cut.jpg", "huge.png", "good.jpg"});

  EXPECT_EQ(result.exit_status, 1);
  const std::string cut = "qvz: " + (pictures_.path() / "cut.jpg").string() + ": IOException: Cannot read";
  const std::string huge = "qvz: " + (pictures_.path() / "huge.png").string() + ": IOException: Cannot read";
  EXPECT_EQ(result.standard_error.rfind(cut, 0), 0u) << result.standard_error;
  EXPECT_NE(result.standard_error.find("\n" + huge), std::string::npos) << result.standard_error;
  EXPECT_NE(result.standard_error.find("too large"), std::string::npos) << result.standard_error;
  EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 2);
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_cut.jpg"));
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_huge.png"));
  EXPECT_TRUE(fs::exists(pictures_.path() / "QVZ_good.jpg"));
}

TEST_F(Program, AFailedDocumentIsReportedOnOneLineAndTheRunStillEnds) {
  WritePrefs("0\n1080\n1000\n");
  WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  WriteTestPicture(pictures_.path() / "b.jpg", 64, 48);

  const auto result = Run({"a.jpg", "b.jpg"});

  EXPECT_EQ(result.exit_status, 1);
  const std::string reason = ": OutOfBoundsException: The maximum width and height in \"" +
                             (config_.path() / "QuorvanePrefs.txt").string() +
                             "\" are 0 x 1080 pixels: a copy's sides must be 1 to 32767 pixels\n";
  const std::string expected_a = "qvz: " + (pictures_.path() / "a.jpg").string() + reason;
  const std::string expected_b = "qvz: " + (pictures_.path() / "b.jpg").string() + reason;
  EXPECT_EQ(result.standard_error, expected_a + expected_b);
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_b.jpg"));
}

TEST_F(Program, AMissingFileIsNamedAndTheOthersAreStillSized) {
  WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  const auto result = Run({"gone.jpg", "a.jpg"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "qvz: " + (pictures_.path() / "gone.jpg").string() + ": no such file\n");
  EXPECT_TRUE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
}

}  // namespace
