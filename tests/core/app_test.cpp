// The application object's handlers, called as the event loop calls them,
// on real pictures in a temporary folder.
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/quit_timer.h"
#include "core/startup_timer.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::EntriesIn;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

class AppHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_config_home_ = saved;
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    app_.Event_Open();
  }
  void TearDown() override {
    if (saved_config_home_) {
      setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  std::shared_ptr<fw::FolderItem> Item(const std::string& name) const {
    return std::make_shared<fw::FolderItem>(pictures_.path() / name);
  }

  void ExpectQuitTimerArmed() const {
    EXPECT_EQ(app_.fStartupTimer->Mode(), fw::Timer::kModeOff);
    EXPECT_EQ(app_.fQuitTimer->Mode(), fw::Timer::kModeSingle);
    EXPECT_EQ(app_.fQuitTimer->Period(), 1000);
    EXPECT_TRUE(app_.fQuitTimer->IsRunning());
  }

  TempDir config_;
  TempDir pictures_;
  std::optional<std::string> saved_config_home_;
  core::App app_;
};

TEST_F(AppHandlers, OpenArmsTheStartupTimerAndLoadsTheLimits) {
  ASSERT_TRUE(app_.fStartupTimer);
  ASSERT_TRUE(app_.fQuitTimer);
  EXPECT_EQ(app_.fStartupTimer->Mode(), fw::Timer::kModeSingle);
  EXPECT_EQ(app_.fStartupTimer->Period(), 1000);
  EXPECT_TRUE(app_.fStartupTimer->IsRunning());
  EXPECT_EQ(app_.fQuitTimer->Mode(), fw::Timer::kModeOff);
  EXPECT_FALSE(app_.fQuitTimer->IsRunning());
  EXPECT_EQ(app_.fWidthPixels, 1920);
  EXPECT_EQ(app_.fHeightPixels, 1080);
  EXPECT_EQ(app_.fMaxFileSizeKB, 1000);
  EXPECT_TRUE(fs::exists(config_.path() / "QuorvanePrefs.txt"));
}

TEST_F(AppHandlers, APictureBecomesAScaledJpegCopyAndTheQuitTimerRestarts) {
  testing_support::WriteTestPicture(pictures_.path() / "scan.png", 400, 300);
  app_.Event_OpenDocument(Item("scan.png"));

  const auto info = testing_support::ReadPictureInfo(pictures_.path() / "QVZ_scan.png");
  EXPECT_EQ(info.loader, "jpegload");
  EXPECT_EQ(info.width, 1440);
  EXPECT_EQ(info.height, 1080);
  ExpectQuitTimerArmed();
}

TEST_F(AppHandlers, AFileThatIsNoPictureIsSkippedSilently) {
  WriteFileText(pictures_.path() / "notes.txt", "not a picture");
  app_.Event_OpenDocument(Item("notes.txt"));
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_notes.txt"));
  ExpectQuitTimerArmed();
}

TEST_F(AppHandlers, AFailedDocumentRaisesWritesNothingAndStillArmsTheQuitTimer) {
  testing_support::WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
  app_.fWidthPixels = 0;
  try {
    app_.Event_OpenDocument(Item("a.jpg"));
    FAIL() << "expected OutOfBoundsException";
  } catch (const fw::OutOfBoundsException& error) {
    const fs::path prefs = config_.path() / "QuorvanePrefs.txt";
    EXPECT_EQ(error.Message(), "The maximum width and height in \"" + prefs.string() +
                                   "\" are 0 x 1080 pixels: a copy's sides must be 1 to 32767 pixels");
  }
  EXPECT_FALSE(fs::exists(pictures_.path() / "QVZ_a.jpg"));
  ExpectQuitTimerArmed();

  app_.fWidthPixels = 1920;
  EXPECT_THROW(app_.Event_OpenDocument(nullptr), fw::NilObjectException);
  ExpectQuitTimerArmed();
}

TEST(AppBeforeOpen, ADocumentBeforeOpenRaisesNilObject) {
  core::App app;
  EXPECT_THROW(app.Event_OpenDocument(std::make_shared<fw::FolderItem>("/nonexistent")), fw::NilObjectException);
}

}  // namespace
