// Whatever is dropped on the real program, it ends by itself within seconds,
// leaves every original as it was and nothing but its copies behind, and
// names each picture it could not size on one line of its standard error.
// Each case runs in folders of its own, with a private config and runtime
// folder and no display.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fault_files.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A small tmpfs mounted for one case, when the machine allows it.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directory(folder);
    const std::string options = std::string("size=") + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// One drop: the files laid out in a folder, the names handed to the program
// and what must come of them.
struct Drop {
  fs::path folder;
  std::vector<std::string> names;                        // handed over, relative to the folder
  std::vector<std::string> copies;                       // JPEG copies that must be there afterwards
  std::vector<std::string> failures;                     // named on one line each, in this order, as shown
  std::vector<std::string> removed;                      // taken away by `during` while the program runs
  std::vector<std::pair<std::string, fs::perms>> modes;  // set once the originals are recorded
  std::string prefs;                                     // the preferences file's text; none when empty
  ProgramOptions options;
  std::function<void(const Drop&, RunningProgram&)> during;
  std::unique_ptr<SmallDisk> disk;
  std::string skip;  // why the case cannot run here
};

struct DropCase {
  const char* name;
  void (*prepare)(Drop& drop);
  // What every failure line says after the file's name.
  const char* reason;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

fs::path At(const Drop& drop, const std::string& name) { return drop.folder / name; }

void Photo(const Drop& drop, const std::string& name, int width = 640, int height = 480) {
  WriteTestPicture(At(drop, name), width, height);
}

void Text(const Drop& drop, const std::string& name, const std::string& text) { WriteFileText(At(drop, name), text); }

// Everything in a folder, links not followed: its kind and, for a file, its
// bytes; for a link, where it leads.
struct Entry {
  fs::file_type type;
  std::string content;
  bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Contents(const fs::path& folder) {
  std::map<std::string, Entry> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_type type = it->symlink_status().type();
    std::string content;
    if (type == fs::file_type::regular) content = ReadFileText(it->path());
    if (type == fs::file_type::symlink) content = fs::read_symlink(it->path()).string();
    entries[fs::relative(it->path(), folder).string()] = {type, content};
  }
  return entries;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const DropCase kDropCases[] = {
    {"ZeroBytes",
     [](Drop& d) {
       Text(d, "empty.jpg", "");
       d.names = {"empty.jpg"};
     },
     ""},
    {"TextNamedJpg",
     [](Drop& d) {
       Text(d, "notes.jpg", "Width: 1920\nHeight: 1080\n");
       d.names = {"notes.jpg"};
     },
     ""},
    {"Folder",
     [](Drop& d) {
       fs::create_directory(At(d, "album.jpg"));
       d.names = {"album.jpg"};
     },
     ""},
    {"JpegCutInHalf",
     [](Drop& d) {
       Photo(d, "cut.jpg");
       CutInHalf(At(d, "cut.jpg"));
       d.names = d.failures = {"cut.jpg"};
     },
     "Premature end of input file"},
    {"ProgressiveJpegCutInHalf",
     [](Drop& d) {
       WriteTestPicture(At(d, "cut.jpg"), 640, 480, {.interlaced = true});
       CutInHalf(At(d, "cut.jpg"));
       d.names = d.failures = {"cut.jpg"};
     },
     "Premature end of input file"},
    {"JpegWithoutItsEndMarker",
     [](Drop& d) {
       // The marker missing after the one scan of a baseline file, and after
       // the last of a progressive file's.
       WriteTestPicture(At(d, "camera.jpg"), 640, 480);
       WriteTestPicture(At(d, "editor.jpg"), 640, 480, {.interlaced = true});
       RemoveJpegEndMarker(At(d, "camera.jpg"));
       RemoveJpegEndMarker(At(d, "editor.jpg"));
       d.names = {"camera.jpg", "editor.jpg"};
       d.copies = {"QVZ_camera.jpg", "QVZ_editor.jpg"};
     },
     ""},
    {"Jpeg2000CutInHalf",
     [](Drop& d) {
       // Its decoder says two things: both are named, one after the other.
       Photo(d, "cut.jp2");
       CutInHalf(At(d, "cut.jp2"));
       d.names = d.failures = {"cut.jp2"};
     },
     "with stream length; Failed to decode the codestream"},
    {"JpegWithGarbageInTheMiddle",
     [](Drop& d) {
       Photo(d, "garbage.jpg");
       PutGarbageInTheMiddle(At(d, "garbage.jpg"), 2000);
       d.names = d.failures = {"garbage.jpg"};
     },
     "Corrupt JPEG data"},
    {"JpegWithStrayBytesBetweenItsParts",
     [](Drop& d) {
       Photo(d, "stray.jpg");
       PutBytesBeforeJpegMarker(At(d, "stray.jpg"), 0xDA, 2);
       d.names = {"stray.jpg"};
       d.copies = {"QVZ_stray.jpg"};
     },
     ""},
    {"JpegWithStrayBytesAndCutInHalf",
     [](Drop& d) {
       Photo(d, "stray.jpg");
       PutBytesBeforeJpegMarker(At(d, "stray.jpg"), 0xDA, 2);
       CutInHalf(At(d, "stray.jpg"));
       d.names = d.failures = {"stray.jpg"};
     },
     "Premature end of input file"},
    {"PngClaimingAHugeSize",
     [](Drop& d) {
       Photo(d, "claim.png", 16, 16);
       ClaimPictureSize(At(d, "claim.png"), 100000, 100000);
       d.names = d.failures = {"claim.png"};
     },
     "the picture is too large (100000 x 100000 pixels)"},
    {"DecompressionBombOverTheHeaderLimit",
     [](Drop& d) {
       WriteBlackPng(At(d, "bomb.png"), 20000, 20000);
       d.names = d.failures = {"bomb.png"};
     },
     "the picture is too large (20000 x 20000 pixels)"},
    // Its decoder hands it over a few lines at a time: sized in seconds.
    {"DecompressionBombUnderTheHeaderLimit",
     [](Drop& d) {
       WriteBlackPng(At(d, "bomb.png"), 16000, 16000);
       d.names = {"bomb.png"};
       d.copies = {"QVZ_bomb.png"};
     },
     ""},
    {"SvgThatTakesMinutesAtItsOwnSize",
     [](Drop& d) {
       WriteSvgWithAHeavyFilter(At(d, "clouds.svg"));
       d.names = {"clouds.svg"};
       d.copies = {"QVZ_clouds.svg"};
     },
     ""},
    // Decoders that would hold more than the program may, refused before
    // a pixel is decoded: every coefficient of colour at full size, and 16-bit
    // colour and alpha held whole.
    {"PicturesTooLargeForTheirDecoders",
     [](Drop& d) {
       WriteTestPicture(At(d, "progressive.jpg"), 64, 64, {.quality = 95, .interlaced = true});
       WriteTestPicture(At(d, "interlaced.png"), 64, 64, {.alpha = true, .sixteen_bit = true, .interlaced = true});
       ClaimPictureSize(At(d, "progressive.jpg"), 16384, 16384);
       ClaimPictureSize(At(d, "interlaced.png"), 16384, 16384);
       d.names = d.failures = {"progressive.jpg", "interlaced.png"};
     },
     "the picture is too large (16384 x 16384 pixels)"},
    {"OneSideScalesBelowOnePixel",
     [](Drop& d) {
       Photo(d, "thread.png", 1, 20000);
       d.names = d.failures = {"thread.png"};
     },
     "Width/Height needs to be in the range 1-32767"},
    {"UnusualPictures",
     [](Drop& d) {
       TestPictureOptions cmyk;
       cmyk.cmyk = true;
       WriteTestPicture(At(d, "cmyk.jpg"), 640, 480, cmyk);
       TestPictureOptions deep;
       deep.sixteen_bit = true;
       deep.alpha = true;
       WriteTestPicture(At(d, "deep.png"), 640, 480, deep);
       WriteGreyPicture(At(d, "grey.jpg"), 640, 480);
       WriteGreyPicture(At(d, "grey.png"), 480, 640);
       WriteAnimatedGif(At(d, "moving.gif"), 320, 240, 5);
       d.names = {"cmyk.jpg", "deep.png", "grey.jpg", "grey.png", "moving.gif"};
       d.copies = {"QVZ_cmyk.jpg", "QVZ_deep.png", "QVZ_grey.jpg", "QVZ_grey.png", "QVZ_moving.gif"};
     },
     ""},
    {"AwkwardNames",
     [](Drop& d) {
       const std::string names[] = {"my holiday photo.jpg",  "it's \"quoted\".jpg", "new\nline.jpg",
                                    "caf\xE9 non-UTF-8.jpg", "\xFF\xFE.jpg",        std::string(246, 'n') + ".jpg"};
       for (const auto& name : names) {
         Photo(d, name, 64, 48);
         d.names.push_back(name);
         d.copies.push_back("QVZ_" + name);
       }
     },
     ""},
    {"FailingNamesWithControlCharacters",
     [](Drop& d) {
       for (const char* name : {"cut\nshort.jpg", "cut\x1B[31mred.jpg"}) {
         Photo(d, name);
         CutInHalf(At(d, name));
         d.names.push_back(name);
       }
       d.failures = {"cut\\nshort.jpg", "cut\\x1b[31mred.jpg"};
     },
     "Premature end of input file"},
    {"CopyNamePastTheNameLimit",
     [](Drop& d) {
       const std::string name = std::string(248, 'n') + ".jpg";  // 252 bytes, its copy 256
       Photo(d, name, 64, 48);
       d.names = d.failures = {name};
     },
     "File name too long"},
    {"CopyNameHeldByAFolder",
     [](Drop& d) {
       Photo(d, "a.jpg", 64, 48);
       fs::create_directory(At(d, "QVZ_a.jpg"));
       Text(d, "QVZ_a.jpg/keep.txt", "kept");
       d.names = d.failures = {"a.jpg"};
     },
     "Is a directory"},
    {"CopyNameIsALinkToTheOriginal",
     [](Drop& d) {
       Photo(d, "a.jpg", 64, 48);
       fs::create_symlink("a.jpg", At(d, "QVZ_a.jpg"));
       d.names = {"a.jpg"};
       d.copies = {"QVZ_a.jpg"};
     },
     ""},
    {"CopyNameGivenInTheSameRunAfter",
     [](Drop& d) {
       // The user's own QVZ_x.jpg, dropped with x.jpg: x's copy would replace it.
       Photo(d, "x.jpg", 64, 48);
       Photo(d, "QVZ_x.jpg", 64, 48);
       d.names = {"x.jpg", "QVZ_x.jpg"};
       d.copies = {"QVZ_QVZ_x.jpg"};
       d.failures = {"x.jpg"};
     },
     "cannot write QVZ_x.jpg: it is one of the pictures given in this run"},
    {"CopyNameGivenInTheSameRunBeforeThroughALinkedFolder",
     [](Drop& d) {
       // Handled already, and named through another spelling of its folder.
       Photo(d, "x.jpg", 64, 48);
       Photo(d, "QVZ_x.jpg", 64, 48);
       fs::create_directory_symlink(".", At(d, "here"));
       d.names = {"here/QVZ_x.jpg", "x.jpg"};
       d.copies = {"QVZ_QVZ_x.jpg"};
       d.failures = {"x.jpg"};
     },
     "cannot write QVZ_x.jpg: it is one of the pictures given in this run"},
    {"UsersOwnHiddenFilesBesideTheCopy",
     [](Drop& d) {
       // A backup of an earlier copy, named the way people and other
       // programs name theirs: no leftover of the program's own.
       Photo(d, "a.jpg", 64, 48);
       Text(d, ".QVZ_a.jpg.backup", "an earlier copy");
       Text(d, ".QVZ_a.jpg.Ab3dE9", "another program's");
       d.names = {"a.jpg"};
       d.copies = {"QVZ_a.jpg"};
     },
     ""},
    {"SameFileTwice",
     [](Drop& d) {
       Photo(d, "a.jpg", 64, 48);
       d.names = {"a.jpg", "a.jpg"};
       d.copies = {"QVZ_a.jpg"};
     },
     ""},
    {"UnreadableFile",
     [](Drop& d) {
       Photo(d, "secret.jpg", 64, 48);
       d.modes = {{"secret.jpg", fs::perms::none}};
       d.options.honour_file_modes = true;
       d.names = d.failures = {"secret.jpg"};
     },
     "Permission denied"},
    {"ReadOnlyFolder",
     [](Drop& d) {
       fs::create_directory(At(d, "locked"));
       Photo(d, "locked/a.jpg", 64, 48);
       d.modes = {{"locked", fs::perms::owner_read | fs::perms::owner_exec}};
       d.options.honour_file_modes = true;
       d.names = d.failures = {"locked/a.jpg"};
     },
     "Permission denied"},
    {"FileThatVanishesBeforeItIsHandled",
     [](Drop& d) {
       // Under a limit of one kilobyte the first picture is saved 21 times;
       // the second goes once the first copy is there.
       d.prefs = "1920\n1080\n1\n";
       Photo(d, "first.jpg");
       Photo(d, "second.jpg", 64, 48);
       d.names = {"first.jpg", "second.jpg"};
       d.copies = {"QVZ_first.jpg"};
       d.removed = d.failures = {"second.jpg"};
       d.during = [](const Drop& drop, RunningProgram& program) {
         while (program.Running() && !fs::exists(At(drop, "QVZ_first.jpg"))) {
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         fs::remove(At(drop, "second.jpg"));
       };
     },
     "no such file"},
    {"FullDisk",
     [](Drop& d) {
       d.disk = std::make_unique<SmallDisk>(At(d, "small"), "512k");
       if (!d.disk->mounted()) {
         d.skip = "a small tmpfs cannot be mounted here (" + d.disk->error() + "); FileSizeLimit covers the writer";
         return;
       }
       Photo(d, "small/a.jpg");
       d.names = d.failures = {"small/a.jpg"};
     },
     "No space left on device"},
    {"FileSizeLimit",
     [](Drop& d) {
       Photo(d, "a.jpg");
       d.options.file_size_limit = 256 * 1024;
       d.names = d.failures = {"a.jpg"};
     },
     "File too large"},
};

class BadInput : public ::testing::TestWithParam<DropCase> {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"XDG_CONFIG_HOME", config_.path().string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"TMPDIR", scratch_.path().string()},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""}};
  }

  TempDir pictures_;
  TempDir config_;
  TempDir runtime_;
  TempDir scratch_;  // the temporary folder of the program and its libraries
};

TEST_P(BadInput, EndsByItselfLeavesTheOriginalsAndNamesEachFailure) {
  Drop drop;
  drop.folder = pictures_.path();
  drop.options.timeout = 2 * kNoHangTime;
  GetParam().prepare(drop);
  if (!drop.skip.empty()) GTEST_SKIP() << drop.skip;
  if (drop.options.honour_file_modes && !FileModesCanBeHonoured()) {
    GTEST_SKIP() << "running as the superuser, the program cannot be kept from passing over file modes";
  }
  if (!drop.prefs.empty()) WriteFileText(config_.path() / "QuorvanePrefs.txt", drop.prefs);
  const std::map<std::string, Entry> before = Contents(drop.folder);
  for (const auto& [name, mode] : drop.modes) fs::permissions(At(drop, name), mode);

  std::vector<std::string> arguments;
  for (const auto& name : drop.names) arguments.push_back(At(drop, name).string());
  RunningProgram program(arguments, Environment(), drop.options);
  if (drop.during) drop.during(drop, program);
  const ProgramResult result = program.Wait();
  for (const auto& [name, mode] : drop.modes) fs::permissions(At(drop, name), fs::perms::owner_all);

  // It ended by itself, soon, within its memory.
  EXPECT_LT(result.elapsed, kNoHangTime) << "the program did not end by itself";
  EXPECT_EQ(result.exit_status, drop.failures.empty() ? 0 : 1) << result.standard_error;
  if (kResidentSizeIsMeaningful) {
    EXPECT_LT(result.peak_resident_kb, kMaxResidentKb);
  }

  // One line for each failure, naming the file and the reason.
  const std::vector<std::string> lines = Lines(result.standard_error);
  ASSERT_EQ(lines.size(), drop.failures.size()) << result.standard_error;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string named = "qvz: " + (drop.folder / drop.failures[i]).string() + ": ";
    EXPECT_EQ(lines[i].rfind(named, 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(GetParam().reason, named.size()), std::string::npos) << lines[i];
  }

  // The originals as they were, the copies beside them, and nothing else.
  const std::map<std::string, Entry> after = Contents(drop.folder);
  std::map<std::string, Entry> expected = before;
  for (const auto& name : drop.removed) expected.erase(name);
  for (const auto& name : drop.copies) {
    ASSERT_TRUE(after.count(name)) << "no copy " << name;
    expected[name] = after.at(name);
    EXPECT_EQ(after.at(name).type, fs::file_type::regular) << name;
    const PictureInfo copy = ReadPictureInfo(At(drop, name));
    EXPECT_EQ(copy.loader, "jpegload") << name;
    EXPECT_TRUE((copy.width == 1920 && copy.height <= 1080) || (copy.height == 1080 && copy.width <= 1920))
        << name << ": " << copy.width << " x " << copy.height;
  }
  for (const auto& [name, entry] : expected) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_TRUE(after.at(name) == entry) << name << " was changed";
  }
  for (const auto& [name, entry] : after) EXPECT_TRUE(expected.count(name)) << "left behind: " << name;
  const std::vector<std::string> config = {"QuorvanePrefs.txt"};
  std::vector<std::string> config_entries;
  for (const auto& entry : fs::directory_iterator(config_.path())) {
    config_entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(config_entries, config);
  EXPECT_TRUE(fs::is_empty(scratch_.path())) << "left in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P(DroppedFiles, BadInput, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
