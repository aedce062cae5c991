#include "framework/jpeg_end_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/owned_fd.h"

namespace fw {

namespace {

// Some cameras and editors leave out the two bytes that end a JPEG's data.
// libjpeg then runs out of input after the last of the picture and the file
// would be refused as cut short, although viewers, and libjpeg's own djpeg,
// show it whole. Such a file is read followed by the marker: when its data is
// complete it decodes as it would with the marker, and when the file is cut
// in its picture data the decoder meets the marker too early and fails.
constexpr char kJpegEndMarker[] = {'\xFF', '\xD9'};
constexpr int64_t kJpegEndMarkerSize = 2;

// A file, and the end marker after it, as the decoder reads them.
struct EndMarkedFile {
  OwnedFd fd;
  int64_t size = 0;  // the file's, when it was opened
  int64_t position = 0;
};

gint64 ReadEndMarked(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
  EndMarkedFile& file = *static_cast<EndMarkedFile*>(data);
  if (length <= 0) return 0;
  if (file.position < file.size) {
    ssize_t count;
    do {
      count =
          ::pread(file.fd.get(), buffer, size_t(std::min<int64_t>(length, file.size - file.position)), file.position);
    } while (count < 0 && errno == EINTR);
    // A file that became shorter since ends where it ends now, without the
    // marker, and is read as cut short.
    if (count <= 0) return count;
    file.position += count;
    return count;
  }
  const int64_t count = std::min<int64_t>(length, file.size + kJpegEndMarkerSize - file.position);
  if (count <= 0) return 0;
  std::memcpy(buffer, kJpegEndMarker + (file.position - file.size), size_t(count));
  file.position += count;
  return count;
}

gint64 SeekEndMarked(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
  EndMarkedFile& file = *static_cast<EndMarkedFile*>(data);
  const int64_t end = file.size + kJpegEndMarkerSize;
  const int64_t to = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? file.position + offset
                     : whence == SEEK_END ? end + offset
                                          : -1;
  if (to < 0 || to > end) return -1;
  file.position = to;
  return to;
}

void CloseEndMarked(gpointer data, GClosure*) { delete static_cast<EndMarkedFile*>(data); }

}  // namespace

std::optional<vips::VSource> WithEndMarker(const std::filesystem::path& file) {
  OwnedFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat status {};
  char last[kJpegEndMarkerSize] = {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kJpegEndMarkerSize ||
      ::pread(fd.get(), last, sizeof last, status.st_size - kJpegEndMarkerSize) != kJpegEndMarkerSize ||
      std::memcmp(last, kJpegEndMarker, sizeof last) == 0) {
    return std::nullopt;
  }
  auto* marked = new EndMarkedFile{std::move(fd), status.st_size, 0};
  VipsSourceCustom* source = vips_source_custom_new();
  // The file is closed when the source goes, with the last picture read from it.
  g_signal_connect_data(source, "read", G_CALLBACK(ReadEndMarked), marked, CloseEndMarked, GConnectFlags(0));
  g_signal_connect(source, "seek", G_CALLBACK(SeekEndMarked), marked);
  return vips::VSource(VIPS_SOURCE(source));
}

}  // namespace fw
