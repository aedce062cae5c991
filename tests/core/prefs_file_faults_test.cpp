// Whatever the preferences file holds, or wherever it cannot be, the real
// program reads what it can, rewrites the file whole, sizes the picture it is
// given by the limits it read and ends by itself; killed while it writes the
// file, it leaves the old file or the new one, never a part of either.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::string_literals;

namespace {

constexpr char kPrefsName[] = "QuorvanePrefs.txt";

std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The file before the run, and how the folder around it is made.
struct PrefsCase {
  const char* name;
  std::optional<std::string> file;  // none: no file
  enum Place {
    kFile,
    kFileWithAGigabyteMore,  // the text, then a gigabyte of zero bytes (a hole: no disk is used)
    kReadOnlyFile,
    kUnreadableFile,
    kFolderInItsPlace,
    kPipeInItsPlace,
    kLinkToAPipe,
    kFolderMissing,
    kFolderReadOnly,
  } place = kFile;
  // The copy of a 640 x 480 picture that the limits read make; 0 x 0 when
  // they make none and the picture is named on stderr with `reason`, where
  // {prefs} stands for the preferences file's path.
  int copy_width, copy_height;
  const char* reason;
  // The file afterwards; none when what stood in its place must stay.
  std::optional<std::string> rewritten;
};

void PrintTo(const PrefsCase& c, std::ostream* out) { *out << c.name; }

const std::string kTenMegabytesOfDigits(10'000'000, '7');

const PrefsCase kPrefsCases[] = {
    {"Missing", std::nullopt, PrefsCase::kFile, 1440, 1080, "", "1920\n1080\n1000\n"},
    {"Unreadable", "800\n600\n500\n", PrefsCase::kUnreadableFile, 1440, 1080, "", "1920\n1080\n1000\n"},
    {"FolderInItsPlace", std::nullopt, PrefsCase::kFolderInItsPlace, 1440, 1080, "", std::nullopt},
    // Opened, a pipe waits for a writer that never comes.
    {"PipeInItsPlace", std::nullopt, PrefsCase::kPipeInItsPlace, 1440, 1080, "", std::nullopt},
    // As a link to /dev/null would, where writing would replace the device.
    {"LinkToAPipe", std::nullopt, PrefsCase::kLinkToAPipe, 1440, 1080, "", std::nullopt},
    {"BinaryJunk", "\x89\x00\xFF\xFE\x01\x7F\x80 junk\x00\xC3\x28"s, PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 0 x 0 pixels: "
     "a copy's sides must be 1 to 32767 pixels",
     "0\n0\n0\n"},
    {"TenMegabytesOfDigits", kTenMegabytesOfDigits + "\n600\n500\n", PrefsCase::kFile, 800, 600, "",
     "2147483647\n600\n500\n"},
    {"ValuesBeyondThirtyTwoBits", "99999999999\n1e300\n-2147483649\n", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 2147483647 x 2147483647 pixels: "
     "a copy's sides must be 1 to 32767 pixels",
     "2147483647\n2147483647\n-2147483648\n"},
    {"SidesBeyondAnyPicture", "40000\n40000\n1000\n", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 40000 x 40000 pixels: "
     "a copy's sides must be 1 to 32767 pixels",
     "40000\n40000\n1000\n"},
    {"LargestSides", "32767\n32767\n1000\n", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 32767 x 32767 pixels: a copy of 32767 x 24575 pixels is "
     "too large to hold in memory",
     "32767\n32767\n1000\n"},
    {"SidesTooLargeToHold", "20000\n20000\n1000\n", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 20000 x 20000 pixels: a copy of 20000 x 15000 pixels is "
     "too large to hold in memory",
     "20000\n20000\n1000\n"},
    {"Negative", "-1920\n1080\n1000\n", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are -1920 x 1080 pixels: "
     "a copy's sides must be 1 to 32767 pixels",
     "-1920\n1080\n1000\n"},
    {"Fractional", "800.4\n599.5\n500.49\n", PrefsCase::kFile, 800, 600, "", "800\n600\n500\n"},
    {"CrLfLineEndings", "800\r\n600\r\n500\r\n", PrefsCase::kFile, 800, 600, "", "800\n600\n500\n"},
    // As editors on other systems write it.
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "800\n600\n500\n",
     PrefsCase::kFile, 800, 600, "", "800\n600\n500\n"},
    // Read whole, it took twice its size in memory.
    {"AGigabyteAfterTheLines", "800\n600\n500\n", PrefsCase::kFileWithAGigabyteMore, 800, 600, "", "800\n600\n500\n"},
    {"CrLineEndings", "800\r600\r500\r", PrefsCase::kFile, 0, 0,
     "The maximum width and height in \"{prefs}\" are 800 x 0 pixels: "
     "a copy's sides must be 1 to 32767 pixels",
     "800\n0\n0\n"},
    // Made read-only to keep the settings: read, and left as it is, also by
    // the superuser.
    {"ReadOnly", "800 \n600\n500\nkept as it is\n", PrefsCase::kReadOnlyFile, 800, 600, "",
     "800 \n600\n500\nkept as it is\n"},
    {"ConfigFolderMissing", std::nullopt, PrefsCase::kFolderMissing, 1440, 1080, "", "1920\n1080\n1000\n"},
    {"ConfigFolderReadOnly", "800\n600\n500\n", PrefsCase::kFolderReadOnly, 800, 600, "", "800\n600\n500\n"},
};

class PrefsFileFaults : public ::testing::TestWithParam<PrefsCase> {
 protected:
  TempDir pictures_;
  TempDir config_home_;
  TempDir runtime_;
  TempDir elsewhere_;
};

TEST_P(PrefsFileFaults, TheProgramReadsWhatItCanRewritesTheFileWholeAndEnds) {
  const PrefsCase& c = GetParam();
  const bool modes = c.place == PrefsCase::kUnreadableFile || c.place == PrefsCase::kFolderReadOnly;
  if (modes && !FileModesCanBeHonoured()) {
    GTEST_SKIP() << "running as the superuser, the program cannot be kept from passing over file modes";
  }
  const fs::path config =
      c.place == PrefsCase::kFolderMissing ? config_home_.path() / "not" / "made" / "yet" : config_home_.path();
  const fs::path prefs = config / kPrefsName;
  if (c.file) WriteFileText(prefs, *c.file);
  if (c.place == PrefsCase::kFolderInItsPlace) fs::create_directory(prefs);
  const fs::path pipe = c.place == PrefsCase::kLinkToAPipe ? elsewhere_.path() / "pipe" : prefs;
  if (c.place == PrefsCase::kPipeInItsPlace || c.place == PrefsCase::kLinkToAPipe) {
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  }
  if (c.place == PrefsCase::kLinkToAPipe) fs::create_symlink(pipe, prefs);
  if (c.place == PrefsCase::kUnreadableFile) fs::permissions(prefs, fs::perms::none);
  if (c.place == PrefsCase::kReadOnlyFile) fs::permissions(prefs, fs::perms(0444));
  if (c.place == PrefsCase::kFileWithAGigabyteMore) fs::resize_file(prefs, fs::file_size(prefs) + (1u << 30));
  if (c.place == PrefsCase::kFolderReadOnly) {
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec);
  }
  WriteTestPicture(pictures_.path() / "a.jpg", 640, 480);

  ProgramOptions options;
  options.timeout = 2 * kNoHangTime;
  options.honour_file_modes = modes;
  const ProgramResult result = RunProgram({(pictures_.path() / "a.jpg").string()},
                                          {{"XDG_CONFIG_HOME", config.string()},
                                           {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                           {"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"QT_QPA_PLATFORM", ""}},
                                          options);
  std::error_code ignored;
  fs::permissions(config, fs::perms::owner_all, fs::perm_options::add, ignored);
  if (fs::is_regular_file(prefs)) fs::permissions(prefs, fs::perms::owner_read | fs::perms::owner_write, ignored);

  EXPECT_LT(result.elapsed, kNoHangTime) << "the program did not end by itself";
  if (kResidentSizeIsMeaningful) {
    EXPECT_LT(result.peak_resident_kb, kMaxResidentKb);
  }
  const fs::path copy = pictures_.path() / "QVZ_a.jpg";
  if (c.copy_width == 0) {
    EXPECT_EQ(result.exit_status, 1);
    const std::string named = "qvz: " + (pictures_.path() / "a.jpg").string() + ": ";
    EXPECT_EQ(result.standard_error.rfind(named, 0), 0u) << result.standard_error;
    std::string reason = c.reason;
    if (const size_t at = reason.find("{prefs}"); at != std::string::npos) reason.replace(at, 7, prefs.string());
    EXPECT_NE(result.standard_error.find(reason), std::string::npos) << result.standard_error;
    EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - 1) << result.standard_error;
    EXPECT_FALSE(fs::exists(copy));
  } else {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    const PictureInfo info = ReadPictureInfo(copy);
    EXPECT_EQ(info.width, c.copy_width);
    EXPECT_EQ(info.height, c.copy_height);
  }

  if (c.rewritten) {
    EXPECT_EQ(ReadFileText(prefs), *c.rewritten);
  } else if (c.place == PrefsCase::kFolderInItsPlace) {
    EXPECT_TRUE(fs::is_directory(prefs));
    EXPECT_TRUE(fs::is_empty(prefs));
  } else {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    if (c.place == PrefsCase::kLinkToAPipe) {
      EXPECT_EQ(fs::read_symlink(prefs), pipe);
    }
  }
  EXPECT_EQ(EntryNames(config), std::vector<std::string>{kPrefsName}) << "something was left beside the file";
  EXPECT_EQ(EntryNames(pictures_.path()).size(), c.copy_width == 0 ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(PreferencesFile, PrefsFileFaults, ::testing::ValuesIn(kPrefsCases),
                         [](const ::testing::TestParamInfo<PrefsCase>& info) { return std::string(info.param.name); });

TEST(PreferencesFileNeighbours, TheUsersOwnFilesBesideItStayAndOnlyTheProgramsLeftoverGoes) {
  TempDir config;
  TempDir pictures;
  WriteFileText(config.path() / kPrefsName, "800\n600\n500\n");
  // Named as people and other programs name their copies and backups.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {".QuorvanePrefs.txt.backup", "1024\n768\n100\n"},
      {".QuorvanePrefs.txt.Ab3dE9", "another program's\n"},
      {"QuorvanePrefs.txt.orig", "640\n480\n60\n"},
  };
  for (const auto& [name, text] : kept) WriteFileText(config.path() / name, text);
  // What a run killed before its rename left.
  WriteFileText(config.path() / ".QuorvanePrefs.txt.qvz-tmp-Ab3dE9", "1920\n");
  WriteTestPicture(pictures.path() / "a.jpg", 64, 48);

  const ProgramResult result = RunProgram(
      {(pictures.path() / "a.jpg").string()},
      {{"XDG_CONFIG_HOME", config.path().string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});

  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(ReadFileText(config.path() / kPrefsName), "800\n600\n500\n");
  for (const auto& [name, text] : kept) EXPECT_EQ(ReadFileText(config.path() / name), text) << name;
  EXPECT_EQ(EntryNames(config.path()).size(), kept.size() + 1);
}

// Watches one folder for what happens to the preferences file.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE | IN_MOVED_TO);
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Waits until the preferences file has had one of `events`; false after
  // `timeout`. Events are taken in order, each once.
  bool WaitFor(uint32_t events, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (!seen_.empty()) {
        const uint32_t mask = seen_.front();
        seen_.pop_front();
        if ((mask & events) != 0) return true;
      }
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      for (char* at = buffer; got > 0 && at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && std::string(event->name) == kPrefsName) seen_.push_back(event->mask);
        at += sizeof(inotify_event) + event->len;
      }
      if (got > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{fd_, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }

 private:
  int fd_;
  std::deque<uint32_t> seen_;
};

// Start-up reads this and writes back kNewText.
constexpr char kOldText[] = " 800\n600\n500\nlast line\n";
constexpr char kNewText[] = "800\n600\n500\n";
constexpr auto kWaitForFile = std::chrono::seconds(20 * kSanitizerSlowdown);

// A config folder of its own, and the program started without files: it
// reads and rewrites the preferences file, then waits with its window on the
// off-screen platform until it is killed.
struct KilledRuns {
  TempDir config;
  TempDir runtime;
  fs::path prefs = config.path() / kPrefsName;
  int old_seen = 0;
  int new_seen = 0;
  size_t hidden_left = 0;

  std::map<std::string, std::string> Environment() const {
    return {{"XDG_CONFIG_HOME", config.path().string()},
            {"XDG_RUNTIME_DIR", runtime.path().string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }

  // How long the rewrite takes after the read ends.
  std::chrono::microseconds MeasureRewrite() {
    WriteFileText(prefs, kOldText);
    FolderWatch watch(config.path());
    RunningProgram program({}, Environment());
    EXPECT_TRUE(watch.WaitFor(IN_CLOSE_NOWRITE, kWaitForFile)) << "the program never read the file";
    const auto read = std::chrono::steady_clock::now();
    EXPECT_TRUE(watch.WaitFor(IN_MOVED_TO, kWaitForFile)) << "the program never rewrote the file";
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - read);
  }

  // Kills the program `delays.size()` times, each time that long after it has
  // read the file.
  void Run(const std::vector<std::chrono::microseconds>& delays) {
    for (const auto delay : delays) {
      WriteFileText(prefs, kOldText);
      FolderWatch watch(config.path());
      RunningProgram program({}, Environment());
      if (!watch.WaitFor(IN_CLOSE_NOWRITE, kWaitForFile)) {
        ADD_FAILURE() << "the program never read the file";
        return;
      }
      std::this_thread::sleep_for(delay);
      program.Kill();
      EXPECT_EQ(program.Wait().exit_status, 128 + SIGKILL);
      const std::string text = ReadFileText(prefs);
      EXPECT_TRUE(text == kOldText || text == kNewText) << "a part of a file: " << text;
      (text == kOldText ? old_seen : new_seen)++;
    }
    hidden_left = EntryNames(config.path()).size() - 1;
  }
};

TEST(PreferencesFileKilled, WhileWritingItLeavesTheOldFileOrTheNewOneAndTheNextRunTidiesUp) {
  // Four at a time, 40 kills in all, each at a random moment from the end of
  // the read to a little past the rename.
  std::vector<KilledRuns> lanes(4);
  const auto span = lanes[0].MeasureRewrite();
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> delay(0, span.count() * 3 / 2 + 200);
  std::vector<std::thread> threads;
  for (auto& lane : lanes) {
    std::vector<std::chrono::microseconds> delays;
    for (int i = 0; i < 10; ++i) delays.emplace_back(delay(random));
    threads.emplace_back([&lane, delays] { lane.Run(delays); });
  }
  for (auto& thread : threads) thread.join();

  int old_seen = 0;
  int new_seen = 0;
  size_t hidden_left = 0;
  for (const auto& lane : lanes) {
    old_seen += lane.old_seen;
    new_seen += lane.new_seen;
    hidden_left += lane.hidden_left;
  }
  // Killed before and after the rename: the kills did reach the writer.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
  RecordProperty("hidden_files_left_by_kills", static_cast<int>(hidden_left));

  // The next run that ends by itself leaves the file and nothing else.
  TempDir pictures;
  WriteTestPicture(pictures.path() / "a.jpg", 64, 48);
  for (auto& lane : lanes) {
    std::map<std::string, std::string> sizing = lane.Environment();
    sizing["QT_QPA_PLATFORM"] = "";
    sizing["DISPLAY"] = "";
    sizing["WAYLAND_DISPLAY"] = "";
    EXPECT_EQ(RunProgram({(pictures.path() / "a.jpg").string()}, sizing).exit_status, 0);
    EXPECT_EQ(ReadFileText(lane.prefs), kNewText);
    EXPECT_EQ(EntryNames(lane.config.path()), std::vector<std::string>{kPrefsName});
  }
}

}  // namespace
