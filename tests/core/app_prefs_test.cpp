// The preferences file, read and rewritten in a temporary config folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/app.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    if (saved) saved_config_home_ = saved;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_config_home_) {
      setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  fs::path PrefsPath() const { return dir_.path() / "QuorvanePrefs.txt"; }
  void WritePrefs(const std::string& text) const { testing_support::WriteFileText(PrefsPath(), text); }
  std::string ReadPrefsFile() const { return testing_support::ReadFileText(PrefsPath()); }

  testing_support::TempDir dir_;
  std::optional<std::string> saved_config_home_;
};

TEST_F(Prefs, ReadsByPositionAndRewritesThreePlainLines) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    int32_t width, height, size;
    const char* rewritten;
  };
  const Case cases[] = {
      {"first start", std::nullopt, 1920, 1080, 1000, "1920\n1080\n1000\n"},
      {"three values", "800\n600\n500\n", 800, 600, 500, "800\n600\n500\n"},
      {"extra lines dropped", "1\n2\n3\n4\n5\n", 1, 2, 3, "1\n2\n3\n"},
      {"missing line reads as 0", "1024\n768", 1024, 768, 0, "1024\n768\n0\n"},
      {"empty file", "", 0, 0, 0, "0\n0\n0\n"},
      {"no range check", "0\n-5\n99999999\n", 0, -5, 99999999, "0\n-5\n99999999\n"},
      {"fraction rounded", "1920.7\n1080.2\n1000\n", 1921, 1080, 1000, "1921\n1080\n1000\n"},
      {"spaces and text", " 1920 \nabc\n12e3\n", 1920, 0, 12000, "1920\n0\n12000\n"},
      {"CR LF endings", "800\r\n600\r\n500\r\n", 800, 600, 500, "800\n600\n500\n"},
      {"CR endings", "800\r600\r500\r", 800, 0, 0, "800\n0\n0\n"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "800\n600\n500\n",
       800, 600, 500, "800\n600\n500\n"},
      {"byte order mark alone", "\xEF\xBB\xBF", 0, 0, 0, "0\n0\n0\n"},
  };
  for (const Case& c : cases) {
    fs::remove(PrefsPath());
    if (c.file) WritePrefs(*c.file);
    core::App app;
    app.ReadPrefs();
    EXPECT_EQ(app.fWidthPixels, c.width) << c.what;
    EXPECT_EQ(app.fHeightPixels, c.height) << c.what;
    EXPECT_EQ(app.fMaxFileSizeKB, c.size) << c.what;
    EXPECT_EQ(ReadPrefsFile(), c.rewritten) << c.what;
  }
}

TEST_F(Prefs, SaveWritesTheLimitsAsTheyStand) {
  core::App app;
  app.ReadPrefs();
  app.fWidthPixels = 640;
  app.fHeightPixels = 480;
  app.fMaxFileSizeKB = 2147483647;
  app.SavePrefs();
  EXPECT_EQ(ReadPrefsFile(), "640\n480\n2147483647\n");
  EXPECT_EQ(testing_support::EntriesIn(dir_.path()), 1u);
}

TEST_F(Prefs, AnUnusableFileLeavesTheDefaultsAndNothingIsShown) {
  // A folder in the file's place can be neither read nor replaced.
  fs::create_directory(PrefsPath());
  core::App app;
  app.ReadPrefs();
  EXPECT_EQ(app.fWidthPixels, 1920);
  EXPECT_EQ(app.fHeightPixels, 1080);
  EXPECT_EQ(app.fMaxFileSizeKB, 1000);
  EXPECT_TRUE(fs::is_directory(PrefsPath()));
  EXPECT_EQ(testing_support::EntriesIn(dir_.path()), 1u);
}

TEST_F(Prefs, AConfigFolderThatCannotBeMadeIsIgnored) {
  const fs::path blocker = dir_.path() / "not-a-folder";
  testing_support::WriteFileText(blocker, "x");
  setenv("XDG_CONFIG_HOME", (blocker / "config").c_str(), 1);
  core::App app;
  app.ReadPrefs();
  EXPECT_EQ(app.fWidthPixels, 1920);
  app.fWidthPixels = 10;
  EXPECT_NO_THROW(app.SavePrefs());
  EXPECT_EQ(testing_support::ReadFileText(blocker), "x");
  EXPECT_EQ(testing_support::EntriesIn(dir_.path()), 1u);
}

}  // namespace
