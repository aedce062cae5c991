#include "framework/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "framework/exceptions.h"

namespace fs = std::filesystem;

namespace fw {
namespace {

// The longest file name that Linux' file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;
// Marks a hidden file as this program's unfinished content, a name that no
// person or other program gives a file: the sweep of what killed writers
// left removes files of this name only, never a ".a.jpg.backup" of the user's.
constexpr char kHiddenMark[] = ".qvz-tmp-";
constexpr size_t kSuffixLength = 6;
// What the hidden name adds to the file's own: "." before, the mark and the
// suffix after.
constexpr size_t kHiddenNameExtraBytes = 1 + sizeof kHiddenMark - 1 + kSuffixLength;
// The kernel gives up on a chain of links after as many.
constexpr int kMaxLinksFollowed = 40;

// The file at the end of the chain of links that starts at `path`, or `path`
// when it is no link. A dangling link ends at the path it names. 0 in
// `error` unless the chain cannot be read or does not end.
fs::path EndOfLinks(const fs::path& path, int& error) {
  fs::path current = path;
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat entry {};
    if (::lstat(current.c_str(), &entry) != 0) {
      if (errno == ENOENT) return current;  // written there, if its folder exists
      error = errno;
      return current;
    }
    if (!S_ISLNK(entry.st_mode)) return current;
    std::error_code read_error;
    const fs::path next = fs::read_symlink(current, read_error);
    if (read_error) {
      error = read_error.value();
      return current;
    }
    // Left unnormalised: ".." must leave the folder the link really is in,
    // which may itself have been reached through a link.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  error = ELOOP;
  return current;
}

// The process's umask. umask() reads it only by setting it, which would race
// with other threads creating files, so it is read from the kernel's account
// of the process. Read when needed rather than once: the process may change it.
mode_t ProcessUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  std::string status;
  if (fd >= 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0) status.append(buffer, size_t(got));
    }
    ::close(fd);
  }
  const size_t field = status.find("\nUmask:");
  if (field != std::string::npos) return mode_t(std::strtoul(status.c_str() + field + 7, nullptr, 8)) & 0777;
  // Without /proc, or on a kernel older than 4.7: the file stays private
  // rather than risk sharing what the user meant to keep.
  return 077;
}

// A file that a person made read-only to keep it as it is (chmod a-w): one
// that the process may read but not write, or whose mode lets no one write
// it, which binds the superuser too, whom access() lets write anything. A
// file it cannot even read holds nothing it could keep, and is replaced.
bool IsReadOnly(const fs::path& file, const struct stat& status) {
  if (!S_ISREG(status.st_mode) || ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0) return false;
  return (status.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0;
}

// Gives the new file the owner and group of the file it replaces: a user's
// file that the superuser rewrites, through a link into the user's dotfiles
// say, stays the user's. Only the superuser may give a file away: any other
// writer fails here (EPERM) and leaves another user's file alone. A group
// the writer is not in (a file the superuser gave the user, still in the
// superuser's group) is not kept; the file takes the writer's group then,
// without the permissions that were meant for the other one.
int KeepOwner(int fd, const struct stat& replaced, mode_t& mode) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return errno;
  if (made.st_uid != replaced.st_uid && ::fchown(fd, replaced.st_uid, gid_t(-1)) != 0) return errno;
  if (made.st_gid != replaced.st_gid && ::fchown(fd, uid_t(-1), replaced.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) return errno;
    mode &= ~mode_t(S_IRWXG);
  }
  return 0;
}

// mkostemp makes the file private; it gets the mode it is meant to have.
int SetMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return 0;
  // A file system without modes of its own (FAT, some network shares) refuses
  // them; the file gets what that file system gives every file.
  if (errno == EPERM || errno == ENOTSUP) return 0;
  return errno;
}

constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The start of the hidden name that new content for `target` takes: "." and
// the target's name, cut so that a name at the length limit still has one,
// and the mark.
std::string HiddenStem(const fs::path& target) {
  return "." + target.filename().string().substr(0, kMaxNameBytes - kHiddenNameExtraBytes) + kHiddenMark;
}

bool IsHiddenCompanion(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kSuffixLength || name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t i = stem.size(); i < name.size(); ++i) {
    if (std::string_view(kSuffixLetters).find(name[i]) == std::string_view::npos) return false;
  }
  return true;
}

std::string RandomSuffix() {
  unsigned char bytes[kSuffixLength];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& byte : bytes) byte = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kSuffixLetters[byte % (sizeof kSuffixLetters - 1)];
  return suffix;
}

// A writer holds a lock on its hidden file until the file is renamed or
// removed. A hidden file of `target`'s that nobody holds was left by a
// writer that was killed; it is removed, once per target and run (the search
// reads the whole folder, and a folder of photographs can be large).
void RemoveLeftCompanions(const fs::path& target) {
  static std::mutex mutex;
  static std::set<fs::path> searched;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!searched.insert(target).second) return;
  }
  const std::string stem = HiddenStem(target);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(FolderOf(target), error)) {
    const fs::path& path = entry.path();
    if (!IsHiddenCompanion(path.filename().string(), stem)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// New content without a name, in `folder`: a writer killed before it is
// renamed leaves nothing. -1 with errno EOPNOTSUPP when the folder's file
// system cannot hold such a file.
int OpenUnnamed(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Kernels and file systems without unnamed files answer in several ways.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL || errno == ENOTSUP)) errno = EOPNOTSUPP;
  return fd;
}

// Gives the unnamed file `fd` the name `path`.
int Link(int fd, const fs::path& path) {
  const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, by_fd.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
  // Without /proc; allowed to privileged processes only.
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& path, Options options) : path_(path), target_(path), options_(options) {
  int error = 0;
  if (options_.follow_link) target_ = EndOfLinks(path, error);
  if (error != 0) Raise(error);
  // A device or a pipe is no file to replace, and a followed link may lead
  // out of the user's files, to /dev/null say.
  struct stat replaced {};
  const int found = options_.follow_link ? ::stat(target_.c_str(), &replaced) : ::lstat(target_.c_str(), &replaced);
  if (found == 0 && !S_ISREG(replaced.st_mode) && !S_ISDIR(replaced.st_mode) && !S_ISLNK(replaced.st_mode)) {
    RaiseReason("not a regular file");
  }
  if (found == 0 && options_.keep_read_only && IsReadOnly(target_, replaced)) RaiseReason("the file is read-only");
  RemoveLeftCompanions(target_);
  fd_ = OpenUnnamed(FolderOf(target_));
  if (fd_ < 0 && errno == EOPNOTSUPP) {
    std::string temporary = (FolderOf(target_) / (HiddenStem(target_) + "XXXXXX")).string();
    fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd_ >= 0) temporary_ = std::move(temporary);
  }
  if (fd_ < 0) Raise(errno);
  // Held until the file is closed: the mark of a writer that is alive.
  ::flock(fd_, LOCK_EX);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) Abandon(0);
}

void AtomicFile::Write(std::string_view data) {
  if (fd_ < 0) Raise(failure_ != 0 ? failure_ : EBADF);
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Content with a gap must never replace the file.
      const int error = written < 0 ? errno : EIO;
      Abandon(error);
      Raise(error);
    }
    data.remove_prefix(size_t(written));
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) Raise(failure_ != 0 ? failure_ : EBADF);
  struct stat replaced {};
  const bool keep =
      options_.keep_owner_and_mode && ::lstat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  mode_t mode = keep ? replaced.st_mode & 07777 : 0666 & ~ProcessUmask() & mode_t(options_.allowed_mode);
  if (keep) {
    const int error = KeepOwner(fd_, replaced, mode);
    if (error != 0) {
      Abandon(error);
      if (error == EPERM || error == EINVAL) RaiseReason("the file belongs to another user");
      Raise(error);
    }
  }
  int error = SetMode(fd_, mode);
  if (error == 0 && options_.sync && ::fsync(fd_) != 0) error = errno;
  // The name is given only now, just before the rename; another name drawn
  // by chance is tried again.
  for (int tries = 0; error == 0 && temporary_.empty(); ++tries) {
    const fs::path name = FolderOf(target_) / (HiddenStem(target_) + RandomSuffix());
    error = Link(fd_, name);
    if (error == 0) temporary_ = name;
    if (error == EEXIST && tries < 100) error = 0;
  }
  // Linux closes the file even when close() is interrupted.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR && error == 0) error = errno;
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    failure_ = error;
    Raise(error);
  }
}

void AtomicFile::Abandon(int error) {
  ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  failure_ = error;
}

void AtomicFile::Raise(int error) const { RaiseReason(ErrnoText(error)); }

void AtomicFile::RaiseReason(const std::string& reason) const { throw IOException("write", path_, reason); }

}  // namespace fw
