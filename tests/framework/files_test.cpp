// FolderItem, the preferences folder and the text streams, on real files.
#include "tests/support/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/text_streams.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::EntriesIn;
using testing_support::HiddenEntries;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

TEST(FolderItem, NamesParentsAndChildrenKeepTheBytesOfTheName) {
  TempDir dir;
  // Not valid UTF-8: the name must come through untouched.
  const std::string name = "caf\xE9 photo.JPG";
  WriteFileText(dir.path() / name, "12345");

  // The folder is given with a trailing slash, yet its child's parent must come back as the
  // folder's path without one.
  fw::FolderItem folder(dir.path().string() + "/");
  auto child = folder.Child(name);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Name(), name);
  EXPECT_EQ(child->NativePath(), dir.path() / name);
  EXPECT_TRUE(child->Exists());
  EXPECT_EQ(child->Length(), 5u);
  EXPECT_EQ(child->Parent()->NativePath(), dir.path());

  // A child that does not exist is still returned. It reports Exists false and Length 0, and a
  // folder's own Length is 0 too.
  auto missing = folder.Child("QVZ_" + name);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->Exists());
  EXPECT_EQ(missing->Length(), 0u);
  EXPECT_EQ(folder.Length(), 0u);

  // An empty name, ".", ".." and a name containing a slash give no child.
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(folder.Child(bad)) << bad;
  EXPECT_FALSE(fw::FolderItem("/").Parent());
}

TEST(SpecialFolder, PreferencesFollowsTheConfigHomeAndCreatesIt) {
  TempDir dir;
  // The environment is shared by the whole process, so the old value is saved and restored at the
  // end.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_value = saved ? saved : "";
  const fs::path config = dir.path() / "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  auto folder = fw::SpecialFolder::Preferences();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->NativePath(), config);
  // Preferences creates the folder when it is missing.
  EXPECT_TRUE(fs::is_directory(config));

  // A relative value is not a valid base folder and is ignored.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // HOME points into the temporary folder, so the fallback for a relative XDG_CONFIG_HOME lands at
  // dir/.config.
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(fw::SpecialFolder::Preferences()->NativePath(), dir.path() / ".config");
  if (saved) {
    setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(TextStreams, WriteLinesAndReadThemBack) {
  TempDir dir;
  auto file = std::make_shared<fw::FolderItem>(dir.path() / "prefs.txt");
  auto out = fw::TextOutputStream::Create(file);
  out->WriteLine("1920");
  out->WriteLine("1080");
  out->Close();
  // WriteLine ends each line with "\n".
  EXPECT_EQ(ReadFileText(file->NativePath()), "1920\n1080\n");

  auto in = fw::TextInputStream::Open(file);
  EXPECT_EQ(in->ReadAll(), "1920\n1080\n");
  in->Close();
  // After Close, both ReadAll and Read raise IOException.
  EXPECT_THROW(in->ReadAll(), fw::IOException);
  EXPECT_THROW(in->Read(1), fw::IOException);
}

TEST(TextStreams, ReadsTheTextAfterAByteOrderMarkAndAsMuchAsAsked) {
  struct Case {
    std::string file;
    std::string first_four, rest;  // Read(4), then ReadAll
  };
  // Only a byte order mark at the very start is skipped, and only one. With mark + mark + "12",
  // Read(4) returns the second mark's 3 bytes and "1". A mark after "19", or a cut-off mark, is
  // kept as data. Read counts bytes, as Read(4) returning part of a mark shows.
  const std::string mark = "\xEF\xBB\xBF";
  const Case cases[] = {
      {mark + "1920\n1080\n", "1920", "\n1080\n"},
      {"1920\n1080\n", "1920", "\n1080\n"},
      {mark, "", ""},
      {mark + mark + "12", mark + "1", "2"},
      {"19" + mark, "19\xEF\xBB", "\xBF"},
      {"\xEF\xBB", "\xEF\xBB", ""},
      {"", "", ""},
  };
  TempDir dir;
  auto file = std::make_shared<fw::FolderItem>(dir.path() / "prefs.txt");
  for (const Case& c : cases) {
    WriteFileText(file->NativePath(), c.file);
    auto in = fw::TextInputStream::Open(file);
    EXPECT_EQ(in->Read(4), c.first_four) << c.file;
    EXPECT_EQ(in->ReadAll(), c.rest) << c.file;
    // At the end of the file, Read returns an empty string instead of raising.
    EXPECT_EQ(in->Read(4), "") << c.file;
  }
}

TEST(TextStreams, TheOldFileStaysWholeUntilTheNewOneIsClosed) {
  TempDir dir;
  const fs::path path = dir.path() / "prefs.txt";
  WriteFileText(path, "800\n600\n500\n");
  ::chmod(path.c_str(), 0640);
  auto file = std::make_shared<fw::FolderItem>(path);

  {
    auto out = fw::TextOutputStream::Create(file);
    out->WriteLine("1");
    // Before Close the file still holds its old content; the written line is not visible yet.
    EXPECT_EQ(ReadFileText(path), "800\n600\n500\n");
    // Released without Close, as after a failed write: nothing changes and
    // nothing is left behind.
  }
  EXPECT_EQ(ReadFileText(path), "800\n600\n500\n");
  // Dropping the stream without Close leaves only the original file, with no temporary file beside
  // it.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  auto out = fw::TextOutputStream::Create(file);
  out->WriteLine("1");
  out->Close();
  EXPECT_EQ(ReadFileText(path), "1\n");
  // The new file has the 0640 mode of the file it replaced.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(TextStreams, FailuresRaiseTheFrameworksExceptions) {
  TempDir dir;
  WriteFileText(dir.path() / "plain", "x");
  // A file where a folder should be: no user, root included, can write here.
  auto in_a_file = std::make_shared<fw::FolderItem>(dir.path() / "plain" / "prefs.txt");
  auto folder = std::make_shared<fw::FolderItem>(dir.path());

  // A null FolderItem raises NilObjectException rather than IOException.
  EXPECT_THROW(fw::TextOutputStream::Create(nullptr), fw::NilObjectException);
  EXPECT_THROW(fw::TextInputStream::Open(nullptr), fw::NilObjectException);
  EXPECT_THROW(fw::TextOutputStream::Create(in_a_file), fw::IOException);
  EXPECT_THROW(fw::TextInputStream::Open(in_a_file), fw::IOException);
  // Child returns an item for a missing name, so it is Open that must raise.
  EXPECT_THROW(fw::TextInputStream::Open(folder->Child("missing.txt")), fw::IOException);
  EXPECT_THROW(fw::TextOutputStream::Create(folder), fw::IOException);
  EXPECT_THROW(fw::TextInputStream::Open(folder), fw::IOException);
  // None of the failures left anything behind; only "plain" is in the folder.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // A pipe, or a link to one as to /dev/null: opened, it would block until
  // someone writes to it; replaced, the link would no longer lead to it.
  const fs::path pipe = dir.path() / "pipe";
  // A named pipe, and a link to it under the preferences name.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, dir.path() / "prefs.txt");
  for (const char* name : {"pipe", "prefs.txt"}) {
    EXPECT_THROW(fw::TextInputStream::Open(folder->Child(name)), fw::IOException) << name;
    EXPECT_THROW(fw::TextOutputStream::Create(folder->Child(name)), fw::IOException) << name;
  }
  // The pipe is still a pipe and the link still leads to it, so neither was opened for writing nor
  // replaced.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_EQ(fs::read_symlink(dir.path() / "prefs.txt"), pipe);
  // Three entries: plain, pipe and the link.
  EXPECT_EQ(EntriesIn(dir.path()), 3u);
}

TEST(TextStreams, ALinkAtTheNameIsKeptAndTheFileItLeadsToReplaced) {
  struct Case {
    const char* name;
    // Makes config/prefs.txt lead to dotfiles/prefs.txt.
    std::function<void(const fs::path& dir)> link;
    bool target_exists;
  };
  const Case cases[] = {
      {"a link into another folder",
       [](const fs::path& dir) { fs::create_symlink(dir / "dotfiles" / "prefs.txt", dir / "config" / "prefs.txt"); },
       true},
      {"a chain of relative links",
       [](const fs::path& dir) {
         fs::create_symlink("../dotfiles/current", dir / "config" / "prefs.txt");
         fs::create_symlink("prefs.txt", dir / "dotfiles" / "current");
       },
       true},
      {"a link to a file not written yet",
       [](const fs::path& dir) { fs::create_symlink("../dotfiles/prefs.txt", dir / "config" / "prefs.txt"); }, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path link = dir.path() / "config" / "prefs.txt";
    const fs::path target = dir.path() / "dotfiles" / "prefs.txt";
    fs::create_directory(dir.path() / "config");
    fs::create_directory(dir.path() / "dotfiles");
    if (c.target_exists) {
      WriteFileText(target, "800\n600\n");
      ::chmod(target.c_str(), 0604);
    }
    c.link(dir.path());
    // The link's text is saved so the check after Close can show the link itself was not
    // rewritten.
    const fs::path link_text = fs::read_symlink(link);
    const size_t entries = EntriesIn(dir.path() / "dotfiles");

    auto out = fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(link));
    out->WriteLine("1920");
    // The new content waits, without a name, in the folder of the file it
    // replaces, so that the rename stays within one folder and one file
    // system; neither folder shows it yet.
    EXPECT_TRUE(HiddenEntries(dir.path() / "dotfiles").empty()) << c.name;
    EXPECT_TRUE(HiddenEntries(dir.path() / "config").empty()) << c.name;
    // Until Close, reading through the link still gives the old content, or nothing when the
    // target did not exist.
    EXPECT_EQ(ReadFileText(link), c.target_exists ? "800\n600\n" : "") << c.name;
    out->Close();

    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    // The link is still a link with the same text; only the file it leads to was replaced.
    EXPECT_EQ(fs::read_symlink(link), link_text) << c.name;
    EXPECT_EQ(ReadFileText(target), "1920\n") << c.name;
    EXPECT_EQ(ReadFileText(link), "1920\n") << c.name;
    if (c.target_exists) {
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0604)) << c.name;
    }
    // A new entry appears in dotfiles only when the target did not exist yet. The config folder
    // keeps just the link.
    EXPECT_EQ(EntriesIn(dir.path() / "dotfiles"), entries + (c.target_exists ? 0 : 1)) << c.name;
    EXPECT_EQ(EntriesIn(dir.path() / "config"), 1u) << c.name;
  }
}

TEST(TextStreams, AReadOnlyFileIsLeftAsItIsByAnyUser) {
  struct Case {
    const char* name;
    const char* file;  // written through `name`
    fs::perms mode;
  };
  // Two read-only modes, and a link to a read-only file, which must be refused in the same way.
  const Case cases[] = {
      {"prefs.txt", "prefs.txt", fs::perms(0444)},
      {"prefs.txt", "prefs.txt", fs::perms(0400)},
      {"prefs.txt", "dotfiles/prefs.txt", fs::perms(0444)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "dotfiles");
    const fs::path file = dir.path() / c.file;
    const fs::path path = dir.path() / c.name;
    WriteFileText(file, "800\n600\n500\n");
    fs::permissions(file, c.mode);
    if (file != path) fs::create_symlink(file, path);

    std::string error;
    try {
      auto out = fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(path));
      out->WriteLine("1920");
      out->Close();
    } catch (const fw::IOException& e) {
      error = e.Message();
    }
    // The error may come from Create, WriteLine or Close; only its exact message is required.
    EXPECT_EQ(error, "Cannot write \"" + path.string() + "\": the file is read-only") << c.file;
    EXPECT_EQ(ReadFileText(path), "800\n600\n500\n") << c.file;
    // The mode is unchanged and no hidden temporary file is left beside the file.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode) << c.file;
    EXPECT_TRUE(HiddenEntries(file.parent_path()).empty()) << c.file;
  }
}

// Runs `action` as the user `uid` in the group `gid` alone, and then as the
// superuser again.
void AsUser(uid_t uid, gid_t gid, const std::function<void()>& action) {
  // The supplementary groups are counted first and then read. A failed call gives an empty list
  // instead of a negative size.
  std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
  const gid_t saved_gid = ::getegid();
  // Groups and gid change while still running as the superuser, and the uid changes last, since a
  // process that is no longer the superuser cannot change its groups.
  ASSERT_EQ(::setgroups(1, &gid), 0);
  ASSERT_EQ(::setegid(gid), 0);
  ASSERT_EQ(::seteuid(uid), 0);
  try {
    action();
  } catch (...) {
    ADD_FAILURE() << "an unexpected exception";
  }
  // The uid goes back to the superuser first, because only the superuser may set the gid and the
  // groups back.
  ASSERT_EQ(::seteuid(0), 0);
  ::setegid(saved_gid);
  ::setgroups(groups.size(), groups.data());
}

TEST(TextStreams, AReplacedFileKeepsItsOwnerOrIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
  constexpr uid_t kUser = 1234;
  constexpr uid_t kWriter = 4321;
  TempDir dir;
  // A folder with all permissions lets the other users create files in it.
  fs::permissions(dir.path(), fs::perms::all);
  const auto write = [](const fs::path& path) {
    auto out = fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(path));
    out->WriteLine("1920");
    out->Close();
  };
  const auto make = [](const fs::path& file, uid_t owner, gid_t group, mode_t mode) {
    WriteFileText(file, "800\n");
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  };
  const auto owned = [](const fs::path& file, uid_t owner, gid_t group, mode_t mode) {
    // The mode is compared with 07777, so the set-id and sticky bits must match as well.
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && status.st_uid == owner && status.st_gid == group &&
           (status.st_mode & 07777) == mode;
  };

  // The superuser rewrites a user's file through a link into the user's
  // dotfiles: it stays the user's.
  const fs::path users = dir.path() / "users.txt";
  make(users, kUser, kUser, 0640);
  fs::create_symlink(users, dir.path() / "link.txt");
  write(dir.path() / "link.txt");
  EXPECT_EQ(ReadFileText(users), "1920\n");
  // The file keeps owner 1234, group 1234 and mode 0640 after the superuser rewrites it.
  EXPECT_TRUE(owned(users, kUser, kUser, 0640));

  // Another user may write the file but cannot give a new one away: the file
  // stays its owner's, as it was. The writer's own file in a group the
  // writer is not in takes the writer's group, without the group's rights.
  const fs::path others = dir.path() / "others.txt";
  const fs::path own = dir.path() / "own.txt";
  make(others, kUser, kUser, 0666);
  make(own, kWriter, kUser, 0660);
  std::string error;
  AsUser(kWriter, kWriter, [&] {
    try {
      write(others);
    } catch (const fw::IOException& e) {
      error = e.Message();
    }
    write(own);
  });
  // The exact message shows the refusal, and others.txt keeps its content, owner and mode.
  EXPECT_EQ(error, "Cannot write \"" + others.string() + "\": the file belongs to another user");
  EXPECT_EQ(ReadFileText(others), "800\n");
  EXPECT_TRUE(owned(others, kUser, kUser, 0666));
  EXPECT_EQ(ReadFileText(own), "1920\n");
  // own.txt had group kUser and mode 0660. After the writer's rewrite it has the writer's group
  // and mode 0600, without the group's rights.
  EXPECT_TRUE(owned(own, kWriter, kWriter, 0600));
  EXPECT_TRUE(HiddenEntries(dir.path()).empty());
  // Four entries remain: users.txt, link.txt, others.txt and own.txt.
  EXPECT_EQ(EntriesIn(dir.path()), 4u);
}

TEST(TextStreams, ALinkIntoAMissingFolderRaisesAndStays) {
  TempDir dir;
  const fs::path link = dir.path() / "prefs.txt";
  fs::create_symlink(dir.path() / "gone" / "prefs.txt", link);
  try {
    // Create itself must raise when the link leads into a folder that does not exist.
    fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(link));
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const fw::IOException& e) {
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix, whatever reason
    // follows.
    EXPECT_EQ(e.Message().rfind("Cannot write \"" + link.string() + "\": ", 0), 0u) << e.Message();
  }
  // The link is left in place and nothing was created beside it.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(TextStreams, NamesUpToTheLongestLengthAreWritten) {
  // Names of 250 and 255 bytes are each written twice, so the second write replaces an existing
  // file. Only that one file remains afterwards.
  for (size_t length : {250, 255}) {
    TempDir dir;
    const fs::path path = dir.path() / std::string(length, 'n');
    auto file = std::make_shared<fw::FolderItem>(path);
    for (const char* text : {"first\n", "second\n"}) {
      auto out = fw::TextOutputStream::Create(file);
      out->Write(text);
      out->Close();
      EXPECT_EQ(ReadFileText(path), text) << length;
    }
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << length;
  }
}

TEST(TextStreams, AFailedWriteNeverReplacesTheFile) {
  TempDir dir;
  const fs::path path = dir.path() / "prefs.txt";
  WriteFileText(path, "800\n600\n");
  auto out = fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(path));
  out->Write("1920\n");

  // A file size limit makes the next write fail as a full disk would.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // The soft limit drops to 4096 bytes while the hard limit is kept, so the old limits can be
  // restored.
  const rlimit small{4096, saved.rlim_max};
  // SIGXFSZ is ignored, so going past the limit makes the write fail with an error instead of
  // killing the process.
  void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  try {
    // 8192 bytes go past the 4096-byte limit.
    out->Write(std::string(8192, 'x'));
  } catch (const fw::IOException& e) {
    error = e.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(error.rfind("Cannot write \"" + path.string() + "\": ", 0), 0u) << error;
  // Close after a failed write must raise, not rename the partly written content over the file.
  EXPECT_THROW(out->Close(), fw::IOException) << "the part written before would replace the file";
  EXPECT_EQ(ReadFileText(path), "800\n600\n");
  // The old content is intact and no temporary file remains.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace

namespace {

TEST(TextStreams, AHiddenFileThatAKilledWriterLeftIsRemovedByTheNextWriter) {
  TempDir dir;
  const fs::path path = dir.path() / "prefs.txt";
  WriteFileText(path, "800\n600\n");
  // Left by a writer killed just before its rename.
  WriteFileText(dir.path() / ".prefs.txt.qvz-tmp-Ab3dE9", "1920\n");
  // A writer that is alive holds a lock on its file; files of other names,
  // names that only look alike and the user's own hidden files (a backup
  // beside the file) are not this writer's.
  WriteFileText(dir.path() / ".prefs.txt.qvz-tmp-Live00", "1024\n");
  // An exclusive lock on the "Live00" file marks it as belonging to a writer that is still
  // running.
  const int live = ::open((dir.path() / ".prefs.txt.qvz-tmp-Live00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  // These names differ from a stale file's in the base name, the suffix length, a character in the
  // suffix, or the missing marker, so none may be taken for one.
  for (const char* other : {".notes.txt.qvz-tmp-Ab3dE9", ".prefs.txt.qvz-tmp-Ab3dE", ".prefs.txt.qvz-tmp-Ab3dE9x",
                            ".prefs.txt.qvz-tmp-Ab-dE9", ".prefs.txt.backup", ".prefs.txt.Ab3dE9"}) {
    WriteFileText(dir.path() / other, "x");
  }

  auto out = fw::TextOutputStream::Create(std::make_shared<fw::FolderItem>(path));
  out->WriteLine("1280");
  out->Close();
  ::close(live);

  EXPECT_EQ(ReadFileText(path), "1280\n");
  std::vector<std::string> hidden = HiddenEntries(dir.path());
  std::sort(hidden.begin(), hidden.end());
  // Only ".prefs.txt.qvz-tmp-Ab3dE9" is gone. The locked file and every name that merely looks
  // alike remain.
  EXPECT_EQ(hidden, (std::vector<std::string>{".notes.txt.qvz-tmp-Ab3dE9", ".prefs.txt.Ab3dE9", ".prefs.txt.backup",
                                              ".prefs.txt.qvz-tmp-Ab-dE9", ".prefs.txt.qvz-tmp-Ab3dE",
                                              ".prefs.txt.qvz-tmp-Ab3dE9x", ".prefs.txt.qvz-tmp-Live00"}));
}

}  // namespace
