#include "framework/folder_item.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "framework/exceptions.h"
#include "framework/picture_internal.h"

namespace fs = std::filesystem;

namespace fw {
namespace {

fs::path CleanPath(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // "/photos/" names the same folder as "/photos"; without the trailing
  // separator Name and Parent see the folder itself.
  while (!absolute.has_filename() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  return absolute;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

}  // namespace

FolderItem::FolderItem() : path_(CleanPath(fs::current_path())) {}

FolderItem::FolderItem(const fs::path& path) : path_(CleanPath(path)) {}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
  if (path_ == path_.root_path() || !path_.has_parent_path()) return nullptr;
  return std::make_shared<FolderItem>(path_.parent_path());
}

std::shared_ptr<FolderItem> FolderItem::Child(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return nullptr;
  }
  return std::make_shared<FolderItem>(path_ / name);
}

std::string FolderItem::Name() const { return path_.filename().string(); }

bool FolderItem::Exists() const {
  std::error_code error;
  return fs::exists(path_, error);
}

bool FolderItem::IsFolder() const {
  std::error_code error;
  return fs::is_directory(path_, error);
}

uint64_t FolderItem::Length() const {
  std::error_code error;
  if (!fs::is_regular_file(path_, error)) return 0;
  const auto size = fs::file_size(path_, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

std::shared_ptr<Picture> FolderItem::OpenAsPicture() const { return OpenPictureFile(path_); }

namespace SpecialFolder {

std::shared_ptr<FolderItem> Preferences() {
  fs::path folder;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') {
    folder = config_home;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return nullptr;
    folder = fs::path(home) / ".config";
  }
  // The base-directory convention asks writers to create a missing folder,
  // private to the user.
  std::error_code error;
  if (!fs::exists(folder, error) && fs::create_directories(folder, error)) {
    fs::permissions(folder, fs::perms::owner_all, error);
  }
  return std::make_shared<FolderItem>(folder);
}

}  // namespace SpecialFolder

std::shared_ptr<FolderItem> _GetApplicationBundleResources() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) throw NilObjectException("the running program's file cannot be found");
  auto program = std::make_shared<FolderItem>(executable);
  auto bin_folder = program->Parent();
  if (!bin_folder) throw NilObjectException("the running program has no folder");
  auto top_folder = bin_folder->Parent();
  if (!top_folder) throw NilObjectException("the running program's folder has no parent");
  return top_folder->Child("Resources");
}

}  // namespace fw
