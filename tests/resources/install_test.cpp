// The installed program: `cmake --install` into a temporary prefix and the
// Debian package made by CPack, both from this build. Each must hold the
// program, its pictures, the desktop entry, the icons and the manual page,
// and run from there. A test that needs a tool which is not installed
// (scripts/setup.sh installs them all) is skipped and says which.
#ifdef QVZ_HAVE_GIO
#include <gio/gdesktopappinfo.h>
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/file_events.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::FileEvents;
using testing_support::ReadPictureInfo;
using testing_support::RunProgramAt;
using testing_support::TempDir;

namespace {

const std::string kLogo = "mivo logo 3d-v2 copy.png";
constexpr auto kPatience = std::chrono::seconds(60);
// Making a package runs strip and dpkg-shlibdeps, and lintian reads all of
// it: on a machine busy with the whole suite CPack alone took over a minute.
constexpr auto kPackagingPatience = std::chrono::minutes(5);

// Where `name` is found on the PATH; empty when it is not.
fs::path ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (fs::is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string NotOnPath(const std::string& name) { return name + " is not on the PATH (scripts/setup.sh installs it)"; }

// The whole text of a gzip-compressed `file`; empty when it cannot be read.
std::string ReadGzipText(const fs::path& file) {
  std::string text;
  gzFile in = gzopen(file.c_str(), "rb");
  if (in == nullptr) return text;
  char buffer[4096];
  for (int read; (read = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(read));
  gzclose(in);
  return text;
}

// Each file and link under `root`, by its path from there; a link reads
// "path -> target".
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      files.insert(path + " -> " + fs::read_symlink(entry.path()).string());
    } else if (!entry.is_directory()) {
      files.insert(path);
    }
  }
  return files;
}

// Under `prefix`: the launcher link, the program beside its Resources, the
// desktop entry, the logo as square PNG icons in the hicolor theme, and
// `also_required`; nothing else but `also_allowed`.
void ExpectTheInstalledLayout(const fs::path& prefix, const std::set<std::string>& also_required,
                              const std::set<std::string>& also_allowed = {}) {
  std::set<std::string> files = FilesUnder(prefix);
  std::set<std::string> required = {"bin/qvz -> ../lib/qvz/bin/qvz", "lib/qvz/bin/qvz", "lib/qvz/Resources/" + kLogo,
                                    "share/applications/qvz.desktop"};
  required.insert(also_required.begin(), also_required.end());
  for (const std::string& wanted : required) {
    EXPECT_EQ(files.erase(wanted), 1u) << "missing " << wanted;
  }
  EXPECT_TRUE(fs::is_regular_file(prefix / "lib/qvz/bin/qvz"));
  const std::regex icon_path(R"(share/icons/hicolor/(\d+)x\1/apps/qvz\.png)");
  std::set<int> icon_sizes;
  for (auto file = files.begin(); file != files.end();) {
    std::smatch match;
    if (std::regex_match(*file, match, icon_path)) {
      const int size = std::stoi(match[1]);
      const auto icon = ReadPictureInfo(prefix / *file);
      EXPECT_EQ(icon.loader, "pngload") << *file;
      EXPECT_EQ(icon.width, size) << *file;
      EXPECT_EQ(icon.height, size) << *file;
      EXPECT_EQ(icon.bands, 4) << *file << " has no transparency around the logo";
      icon_sizes.insert(size);
      file = files.erase(file);
    } else if (also_allowed.count(*file) != 0) {
      file = files.erase(file);
    } else {
      ++file;
    }
  }
  // Menus and docks ask for 48 pixels when the theme has nothing closer.
  EXPECT_EQ(icon_sizes.count(48), 1u);
  EXPECT_EQ(files, std::set<std::string>{}) << "files nobody asked for";
}

void ExpectTheDesktopEntryIsValid(const fs::path& validator, const fs::path& entry) {
  const auto result = RunProgramAt(validator, {entry.string()}, {});
  EXPECT_EQ(result.exit_status, 0) << result.standard_output << result.standard_error;
  EXPECT_EQ(result.standard_output + result.standard_error, "") << "desktop-file-validate complains";
}

class InstalledProgram : public ::testing::Test {
 protected:
  // Installs this build with `cmake --install` under a new prefix whose name
  // holds a space, and returns that prefix.
  fs::path InstallIntoAPrefix() {
    const fs::path prefix = root_.path() / "my programs";
    const auto install =
        RunProgramAt(CMAKE_COMMAND, {"--install", QVZ_BUILD_DIR, "--prefix", prefix.string()}, {}, kPatience);
    EXPECT_EQ(install.exit_status, 0) << install.standard_output << install.standard_error;
    return prefix;
  }

  // Makes the Debian package of this build in a new folder and returns its
  // path; empty when CPack made none.
  fs::path MakeThePackage() {
    const auto pack =
        RunProgramAt(CPACK_COMMAND, {"--config", QVZ_BUILD_DIR "/CPackConfig.cmake", "-B", root_.path().string()}, {},
                     kPackagingPatience);
    EXPECT_EQ(pack.exit_status, 0) << pack.standard_output << pack.standard_error;
    for (const auto& entry : fs::directory_iterator(root_.path())) {
      if (entry.path().extension() == ".deb") return entry.path();
    }
    ADD_FAILURE() << "no package made: " << pack.standard_output << pack.standard_error;
    return {};
  }

  std::map<std::string, std::string> Environment() const {
    return {{"XDG_CONFIG_HOME", config_.path().string()}, {"QT_QPA_PLATFORM", "offscreen"}};
  }

  // Runs `program` on a picture: it writes the copy, reading its logo from
  // the Resources folder of `home`.
  void ExpectItSizesAPictureWithItsOwnLogo(const fs::path& program, const fs::path& home) {
    testing_support::WriteTestPicture(pictures_.path() / "a.jpg", 64, 48);
    FileEvents resources(home / "Resources");
    const auto result = RunProgramAt(program, {(pictures_.path() / "a.jpg").string()}, Environment(), kPatience);
    EXPECT_EQ(result.exit_status, 0) << program;
    EXPECT_EQ(result.standard_error, "") << program;
    EXPECT_EQ(ReadPictureInfo(pictures_.path() / "QVZ_a.jpg").height, 1080) << program;
    EXPECT_GE(resources.TimesRead(kLogo), 1) << program << " did not read its logo from " << home / "Resources";
    fs::remove(pictures_.path() / "QVZ_a.jpg");
  }

#ifdef QVZ_HAVE_GIO
  // Has GLib, as the desktop does, launch the entry with a dropped picture,
  // and waits for the program it starts.
  void ExpectTheEntryLaunchesWithADroppedPicture(const fs::path& entry) {
    testing_support::WriteTestPicture(pictures_.path() / "b.jpg", 64, 48);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << "GLib cannot load " << entry << " or find the program it names";
    GAppLaunchContext* context = g_app_launch_context_new();
    TempDir runtime_folder;
    g_app_launch_context_setenv(context, "XDG_RUNTIME_DIR", runtime_folder.path().c_str());
    for (const auto& [name, value] : Environment()) g_app_launch_context_setenv(context, name.c_str(), value.c_str());
    gchar* uri = g_filename_to_uri((pictures_.path() / "b.jpg").c_str(), nullptr, nullptr);
    GList* uris = g_list_append(nullptr, uri);
    GPid pid = 0;
    GError* error = nullptr;
    const bool launched = g_desktop_app_info_launch_uris_as_manager(
        info, uris, context, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid started, gpointer found) { *static_cast<GPid*>(found) = started; }, &pid, &error);
    EXPECT_TRUE(launched) << (error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    g_list_free_full(uris, g_free);
    g_object_unref(context);
    g_object_unref(info);
    ASSERT_GT(pid, 0);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadPictureInfo(pictures_.path() / "QVZ_b.jpg").height, 1080);
  }
#endif

  TempDir root_;
  TempDir config_;
  TempDir pictures_;
};

TEST_F(InstalledProgram, IntoAnyPrefixRunsFromThereAndFromWhereverItsFolderMoves) {
  const fs::path prefix = InstallIntoAPrefix();
  // update-desktop-database, when present, indexes the entry's file types.
  ExpectTheInstalledLayout(prefix, {"share/man/man1/qvz.1"}, {"share/applications/mimeinfo.cache"});
  ExpectItSizesAPictureWithItsOwnLogo(prefix / "bin/qvz", prefix / "lib/qvz");

  const fs::path moved = root_.path() / "moved";
  fs::rename(prefix, moved);
  ExpectItSizesAPictureWithItsOwnLogo(moved / "bin/qvz", moved / "lib/qvz");
}

TEST_F(InstalledProgram, IntoAnyPrefixItsDesktopEntryIsValid) {
  const fs::path validator = ProgramOnPath("desktop-file-validate");
  if (validator.empty()) GTEST_SKIP() << NotOnPath("desktop-file-validate");
  ExpectTheDesktopEntryIsValid(validator, InstallIntoAPrefix() / "share/applications/qvz.desktop");
}

TEST_F(InstalledProgram, IntoAnyPrefixItsDesktopEntryLaunchesWithADroppedPicture) {
#ifdef QVZ_HAVE_GIO
  ExpectTheEntryLaunchesWithADroppedPicture(InstallIntoAPrefix() / "share/applications/qvz.desktop");
#else
  GTEST_SKIP() << "built without GLib's gio-unix-2.0 (libglib2.0-dev), which launches desktop entries";
#endif
}

TEST_F(InstalledProgram, IntoAnyPrefixItsManualPageRendersWithoutWarnings) {
  const fs::path groff = ProgramOnPath("groff");
  if (groff.empty()) GTEST_SKIP() << NotOnPath("groff");
  const fs::path page = InstallIntoAPrefix() / "share/man/man1/qvz.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  // Every warning groff has, rendering for a terminal as man does.
  const auto result = RunProgramAt(groff, {"-man", "-Tutf8", "-ww", "-z", page.string()}, {});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "") << "groff warns about " << page;
}

TEST_F(InstalledProgram, AsADebianPackageHoldsTheSameFilesUnderUsrAndRuns) {
  const fs::path dpkg_deb = ProgramOnPath("dpkg-deb");
  if (dpkg_deb.empty()) GTEST_SKIP() << NotOnPath("dpkg-deb");
  const fs::path validator = ProgramOnPath("desktop-file-validate");
  if (validator.empty()) GTEST_SKIP() << NotOnPath("desktop-file-validate");
  const fs::path package = MakeThePackage();
  ASSERT_FALSE(package.empty());

  const auto fields =
      RunProgramAt(dpkg_deb, {"--field", package.string(), "Package", "Version", "Architecture", "Maintainer"}, {});
  std::map<std::string, std::string> control;
  std::istringstream lines(fields.standard_output);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) control[line.substr(0, colon)] = line.substr(colon + 2);
  }
  EXPECT_EQ(control["Package"], "qvz");
  // The name apt and the README expect: qvz_<version>_<architecture>.deb.
  EXPECT_EQ(package.filename().string(), "qvz_" + control["Version"] + "_" + control["Architecture"] + ".deb");
  const auto depends = RunProgramAt(dpkg_deb, {"--field", package.string(), "Depends"}, {});
  for (const char* library : {"libvips42", "libqt6widgets6", "qt6-qpa-plugins"}) {
    EXPECT_NE(depends.standard_output.find(library), std::string::npos) << depends.standard_output;
  }
  // Every entry belongs to root, whoever made the package.
  const auto listing = RunProgramAt(dpkg_deb, {"--contents", package.string()}, {});
  std::istringstream entries(listing.standard_output);
  for (std::string line; std::getline(entries, line);) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }

  const fs::path unpacked = root_.path() / "unpacked";
  ASSERT_EQ(RunProgramAt(dpkg_deb, {"--extract", package.string(), unpacked.string()}, {}).exit_status, 0);
  std::set<std::string> top;
  for (const auto& item : fs::directory_iterator(unpacked)) top.insert(item.path().filename().string());
  EXPECT_EQ(top, std::set<std::string>{"usr"}) << "everything belongs under /usr";
  // Debian keeps manual pages and changelogs compressed.
  ExpectTheInstalledLayout(unpacked / "usr",
                           {"share/man/man1/qvz.1.gz", "share/doc/qvz/copyright", "share/doc/qvz/changelog.gz"});
  const fs::path entry = unpacked / "usr/share/applications/qvz.desktop";
  ExpectTheDesktopEntryIsValid(validator, entry);
  EXPECT_NE(testing_support::ReadFileText(entry).find("\nExec=/usr/bin/qvz %F\n"), std::string::npos);
  ExpectItSizesAPictureWithItsOwnLogo(unpacked / "usr/bin/qvz", unpacked / "usr/lib/qvz");

  // The copyright names the package's maker, and the changelog's latest entry
  // is this version, by that maker.
  const std::string copyright = testing_support::ReadFileText(unpacked / "usr/share/doc/qvz/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  EXPECT_NE(copyright.find("\nUpstream-Contact: " + control["Maintainer"] + "\n"), std::string::npos) << copyright;
  const std::string changelog = ReadGzipText(unpacked / "usr/share/doc/qvz/changelog.gz");
  EXPECT_EQ(changelog.rfind("qvz (" + control["Version"] + ") ", 0), 0u) << changelog;
  const size_t trailer = changelog.find("\n\n -- ");
  ASSERT_NE(trailer, std::string::npos) << changelog;
  EXPECT_EQ(changelog.substr(trailer + 6, control["Maintainer"].size() + 2), control["Maintainer"] + "  ") << changelog;
}

TEST_F(InstalledProgram, AsADebianPackagePassesLintian) {
  const fs::path lintian = ProgramOnPath("lintian");
  if (lintian.empty()) GTEST_SKIP() << NotOnPath("lintian");
  // Made by someone whose umask shuts other users out, which must not reach
  // the package's folders.
  const mode_t umask = ::umask(077);
  const fs::path package = MakeThePackage();
  ::umask(umask);
  ASSERT_FALSE(package.empty());

  // Without anyone's lintian settings. Tests often run as root, which lintian
  // only frowns on.
  const auto result = RunProgramAt(lintian, {"--allow-root", "--no-cfg", "--ignore-lintian-env", package.string()}, {},
                                   kPackagingPatience);
  EXPECT_EQ(result.exit_status, 0) << result.standard_output << result.standard_error;
  std::string complaints;
  std::istringstream lines(result.standard_output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
  }
  EXPECT_EQ(complaints, "") << "lintian's errors and warnings; its whole output:\n"
                            << result.standard_output << result.standard_error;
}

}  // namespace
