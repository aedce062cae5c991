#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

// What happens to the entries of one folder from now on, as the kernel reports
// it (inotify): which files are put in place, and which are opened and read.
class FileEvents {
 public:
  explicit FileEvents(const std::filesystem::path& folder);
  ~FileEvents();
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  // How many times a file named `name` was created or renamed into the folder.
  int TimesPutInPlace(const std::string& name);
  // How many times the file `name` was read from.
  int TimesRead(const std::string& name);

 private:
  void Collect();

  int fd_ = -1;
  std::map<std::string, int> put_in_place_;
  std::map<std::string, int> read_;
};

}  // namespace testing_support
