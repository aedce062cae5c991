#pragma once

// The framework's one way of writing a file whole. Plain C++: the picture
// and text writers share it.

#include <filesystem>
#include <string>
#include <string_view>

namespace fw {

// New content for a file that replaces it in one step: it goes to a file
// without a name in the folder of the one it replaces (a hidden one where the
// file system has no unnamed files), which is named and renamed over it on
// Commit, so readers see the old file or the new one, never a part. Dropped
// without Commit, or after a failure, it leaves the old file as it was and
// nothing behind; a hidden file that a killed writer left is removed by the
// next writer of the same file. Every failure raises IOException
// "Cannot write \"<path>\": <reason>"; so does a path that is, or leads to,
// something other than a file or a folder (a device, a pipe).
class AtomicFile {
 public:
  struct Options {
    // Flushes the content to the disk before it replaces the file, so that a
    // crash right after leaves the old content or the new, never an empty file.
    bool sync = false;
    // A symbolic link at the path: true keeps it and replaces the file at the
    // end of its chain (a dangling link: the path it names), in that file's
    // folder; false replaces the link itself and never writes through it.
    bool follow_link = false;
    // True: the new file takes the owner, group and mode of the regular file
    // it replaces. Commit raises IOException "...: the file belongs to another
    // user" and leaves the file when the owner cannot be kept (only the
    // superuser can give a file away); a group the process is not in is not
    // kept, nor then the group's permissions. False, or with no such file:
    // the mode of a newly created file, 0666 less the process's umask, less
    // any bit missing from `allowed_mode`.
    bool keep_owner_and_mode = false;
    unsigned allowed_mode = 0777;
    // True: a read-only regular file, one that the process may read but not
    // write or whose mode lets no one write it, is left as it is, the
    // superuser's process included; the constructor raises IOException
    // "...: the file is read-only".
    bool keep_read_only = false;
  };

  // Starts empty new content for `path`. Raises IOException when it cannot
  // be created in that folder.
  AtomicFile(const std::filesystem::path& path, Options options);
  // Removes the hidden file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends `data`. Raises IOException when it cannot be written; the new
  // content is then dropped, and later calls raise too.
  void Write(std::string_view data);
  // Puts the new content in place of the file; called once. Raises
  // IOException when that fails (or an earlier write did), leaving the old
  // file.
  void Commit();

 private:
  void Abandon(int error);
  [[noreturn]] void Raise(int error) const;
  [[noreturn]] void RaiseReason(const std::string& reason) const;

  std::filesystem::path path_;       // as given: what a person is told of
  std::filesystem::path target_;     // the file that is replaced
  std::filesystem::path temporary_;  // the hidden file beside it, once named
  Options options_;
  int fd_ = -1;
  int failure_ = 0;  // the error that ended the content, 0 when none did
};

}  // namespace fw
