// The real program, started as a desktop launcher starts it with dropped
// files, on pictures in a temporary folder, with a temporary config folder
// and no display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::EntriesIn;
using testing_support::ReadFileText;
using testing_support::ReadPictureInfo;
using testing_support::RunProgram;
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
    return RunProgram(arguments, Environment(display));
  }
  std::map<std::string, std::string> Environment(const std::string& display = "") const {
    return {{"XDG_CONFIG_HOME", config_.path().string()},
            {"DISPLAY", display},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""}};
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

TEST_F(Program, ACopyGetsNoPermissionItsOriginalLacks) {
  struct Case {
    const char* name;
    fs::perms original, copy;  // the copy's under the umask 022 the tests run with
  };
  const Case cases[] = {
      {"private.jpg", fs::perms(0600), fs::perms(0600)},   {"group.jpg", fs::perms(0640), fs::perms(0640)},
      {"read-only.jpg", fs::perms(0400), fs::perms(0400)}, {"shared.jpg", fs::perms(0666), fs::perms(0644)},
      {"program.jpg", fs::perms(0755), fs::perms(0644)},
  };
  const mode_t saved_umask = ::umask(022);
  std::vector<std::string> names;
  for (const Case& c : cases) {
    WriteTestPicture(pictures_.path() / c.name, 64, 48);
    fs::permissions(pictures_.path() / c.name, c.original);
    names.push_back(c.name);
  }
  const auto result = Run(names);
  ::umask(saved_umask);

  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  for (const Case& c : cases) {
    const fs::path copy = pictures_.path() / ("QVZ_" + std::string(c.name));
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, c.copy) << c.name;
    EXPECT_EQ(fs::status(pictures_.path() / c.name).permissions() & fs::perms::all, c.original) << c.name;
  }
}

TEST_F(Program, DrawingsAreDrawnAtTheCopysSizeAndKeepTheirEdgesSharp) {
  // Black on the left half, white on the right: enlarged from a small
  // drawing, or reduced from a large one, the copy's edge stays an edge.
  const std::vector<std::string> names = {"small.svg", "small.pdf", "large.svg", "large.pdf"};
  for (const auto& name : names) {
    const int width = name.rfind("small", 0) == 0 ? 100 : 4000;
    testing_support::WriteTwoToneDrawing(pictures_.path() / name, width, width / 2);
  }

  const auto result = Run(names);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  for (const auto& name : names) {
    const fs::path copy = pictures_.path() / ("QVZ_" + name);
    const auto info = ReadPictureInfo(copy);
    EXPECT_EQ(info.width, 1920) << name;
    EXPECT_EQ(info.height, 960) << name;
    int grey = 0;
    for (const auto& pixel : testing_support::PixelRow(copy, 480)) grey += pixel.r > 10 && pixel.r < 245;
    EXPECT_LE(grey, 2) << name << ": a ramp of " << grey << " pixels";
    EXPECT_LT(testing_support::PixelAt(copy, 955, 480).r, 10) << name;
    EXPECT_GT(testing_support::PixelAt(copy, 964, 480).r, 245) << name;
  }
}

TEST_F(Program, ACmykPictureWhoseProfileOffersOnlyThePerceptualIntentKeepsItsColours) {
  TempDir profiles;
  const fs::path profile = profiles.path() / "perceptual.icc";
  testing_support::WritePerceptualOnlyCmykProfile(profile);
  const testing_support::Colour blue{100, 150, 200};
  WriteTestPicture(pictures_.path() / "print.jpg", 800, 600,
                   {.cmyk = true, .noise = false, .fill = blue, .profile = profile.c_str(), .perceptual = true});

  const auto result = Run({"print.jpg"});

  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // Through libvips' own CMYK profile instead it came out (44, 52, 63); the
  // profile's own tables bring it back within 9 levels.
  const auto seen = testing_support::MeanColour(pictures_.path() / "QVZ_print.jpg", 200, 200, 1040, 680);
  EXPECT_LT(testing_support::MaxDifference(seen, blue), 16) << seen;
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
  // Each line names its file once, and says what went wrong in words.
  const std::string cut = "qvz: " + (pictures_.path() / "cut.jpg").string() + ": cannot read it: ";
  const std::string huge = "qvz: " + (pictures_.path() / "huge.png").string() +
                           ": cannot read it: the picture is too large (20000 x 15000 pixels)\n";
  EXPECT_EQ(result.standard_error.rfind(cut, 0), 0u) << result.standard_error;
  EXPECT_NE(result.standard_error.find("\n" + huge), std::string::npos) << result.standard_error;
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
  const std::string reason = ": The maximum width and height in \"" + (config_.path() / "QuorvanePrefs.txt").string() +
                             "\" are 0 x 1080 pixels: a copy's sides must be 1 to 32767 pixels\n";
  const std::string expected_a = "qvz: " + (pictures_.path() / "a.jpg").string() + reason;
  const std::string expected_b = "qvz: " + (pictures_.path() / "b.jpg").string() + reason;
  EXPECT_EQ(result.standard_error, expected_a + expected_b);
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_b.jpg"));
}

TEST_F(Program, QuitsASecondAfterItsLastCopyNeitherSoonerNorMuchLater) {
  WriteTestPicture(pictures_.path() / "first.jpg", 64, 48);
  WriteTestPicture(pictures_.path() / "last.jpg", 64, 48);
  testing_support::RunningProgram program(
      {(pictures_.path() / "first.jpg").string(), (pictures_.path() / "last.jpg").string()}, Environment());
  // A small picture is saved once, at quality 100: its copy appears when the
  // last document's handling ends and the quit timer starts.
  while (program.Running() && !fs::exists(pictures_.path() / "QVZ_last.jpg")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto copied = std::chrono::steady_clock::now();
  const auto result = program.Wait();
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - copied);

  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_GE(delay.count(), 1000) << "quit before its second was up";
  // Room for a loaded machine and a slow exit, but not for a timer that
  // fires late: three seconds was seen once.
  EXPECT_LT(delay.count(), 1000 + 1500 * testing_support::kSanitizerSlowdown);
}

TEST_F(Program, AMissingFileIsNamedAndTheOthersAreStillSized) {
  WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  const auto result = Run({"gone.jpg", "a.jpg"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "qvz: " + (pictures_.path() / "gone.jpg").string() + ": no such file\n");
  EXPECT_TRUE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
}

TEST_F(Program, AMissingFileAloneIsAFailedDocumentAndShowsNoWindow) {
  // With a display: had the file not counted as a document, the settings
  // window would have opened and waited for the user.
  auto environment = Environment();
  environment["QT_QPA_PLATFORM"] = "offscreen";
  const auto result = RunProgram({(pictures_.path() / "gone.jpg").string()}, environment, std::chrono::seconds(20));
  EXPECT_EQ(result.exit_status, 1) << "ended by " << result.exit_status;
  EXPECT_EQ(result.standard_error, "qvz: " + (pictures_.path() / "gone.jpg").string() + ": no such file\n");
  EXPECT_GE(result.elapsed.count(), 1000);
}

TEST_F(Program, AStartUpFailureBeforeTheEventLoopIsOneLineAndStatusOne) {
#ifdef QVZ_SANITIZED
  GTEST_SKIP() << "the sanitizers' own run-time needs /proc";
#endif
  if (!testing_support::ProcCanBeHidden()) {
    GTEST_SKIP() << "this machine does not let a test give the program a mount namespace of its own";
  }
  // Without /proc the program cannot find its own file, and so not the
  // Resources folder its window needs: start-up fails before the event loop.
  WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  testing_support::ProgramOptions options;
  options.without_proc = true;
  options.timeout = testing_support::kNoHangTime;
  const auto result = RunProgram({(pictures_.path() / "a.jpg").string()}, Environment(), options);

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "qvz: cannot start: the running program's file cannot be found\n");
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
  // The event loop never ran, so neither did the handler that rewrites the
  // preferences.
  EXPECT_FALSE(fs::exists(config_.path() / "QuorvanePrefs.txt"));
}

}  // namespace
