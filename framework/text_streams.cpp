#include "framework/text_streams.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <string_view>

#include "framework/atomic_file.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/text.h"

namespace fs = std::filesystem;

namespace fw {
namespace {

void CheckItem(const std::shared_ptr<FolderItem>& item) {
  if (!item) throw NilObjectException("The folder item passed cannot be nil");
}

[[noreturn]] void RaiseIO(const std::string& action, const fs::path& path, int error_number) {
  // A stream can fail without a system error: it says "Success" then.
  throw IOException(action, path, ErrnoText(error_number != 0 ? error_number : EIO));
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Moves past a byte order mark at the start of `in`, or stays at the start.
void SkipByteOrderMark(std::ifstream& in) {
  char start[kUtf8ByteOrderMark.size()];
  in.read(start, sizeof start);
  if (in.gcount() == std::streamsize(sizeof start) && std::string_view(start, sizeof start) == kUtf8ByteOrderMark) {
    return;
  }
  in.clear();
  in.seekg(0);
}

}  // namespace

struct TextInputStream::Impl {
  std::ifstream in;
  fs::path path;
};

TextInputStream::TextInputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextInputStream::~TextInputStream() = default;

std::shared_ptr<TextInputStream> TextInputStream::Open(const std::shared_ptr<FolderItem>& item) {
  CheckItem(item);
  auto impl = std::make_unique<Impl>();
  impl->path = item->NativePath();
  if (item->IsFolder()) RaiseIO("read", impl->path, EISDIR);
  // A pipe would block the open until someone writes to it, a device such as
  // /dev/zero would never end.
  std::error_code error;
  const fs::file_status status = fs::status(impl->path, error);
  if (!error && !fs::is_regular_file(status)) {
    throw IOException("read", impl->path, "not a regular file");
  }
  impl->in.open(impl->path, std::ios::binary);
  if (!impl->in.is_open()) RaiseIO("open", impl->path, errno);
  SkipByteOrderMark(impl->in);
  return std::shared_ptr<TextInputStream>(new TextInputStream(std::move(impl)));
}

std::string TextInputStream::ReadAll() { return Read(std::numeric_limits<size_t>::max()); }

std::string TextInputStream::Read(size_t count) {
  if (!impl_->in.is_open()) throw IOException("The stream is closed");
  std::string text;
  char buffer[64 * 1024];
  while (text.size() < count && impl_->in) {
    impl_->in.read(buffer, std::streamsize(std::min(sizeof buffer, count - text.size())));
    text.append(buffer, size_t(impl_->in.gcount()));
  }
  if (impl_->in.bad()) RaiseIO("read", impl_->path, errno);
  return text;
}

void TextInputStream::Close() { impl_->in.close(); }

struct TextOutputStream::Impl {
  std::unique_ptr<AtomicFile> file;  // none once closed
  std::string delimiter = EndOfLine();
};

TextOutputStream::TextOutputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextOutputStream::~TextOutputStream() = default;

std::shared_ptr<TextOutputStream> TextOutputStream::Create(const std::shared_ptr<FolderItem>& item) {
  CheckItem(item);
  const fs::path& path = item->NativePath();
  if (item->IsFolder()) RaiseIO("write", path, EISDIR);
  auto impl = std::make_unique<Impl>();
  // These are the user's own files, such as the preferences: a link the user
  // keeps at the name (a dotfiles folder) survives and the file it leads to
  // is replaced, with its owner and mode, unless the user made it read-only;
  // the content is on the disk before it is.
  impl->file = std::make_unique<AtomicFile>(
      path,
      AtomicFile::Options{.sync = true, .follow_link = true, .keep_owner_and_mode = true, .keep_read_only = true});
  return std::shared_ptr<TextOutputStream>(new TextOutputStream(std::move(impl)));
}

void TextOutputStream::Write(const std::string& text) {
  if (!impl_->file) throw IOException("The stream is closed");
  impl_->file->Write(text);
}

void TextOutputStream::WriteLine(const std::string& text) { Write(text + impl_->delimiter); }

const std::string& TextOutputStream::Delimiter() const { return impl_->delimiter; }

void TextOutputStream::SetDelimiter(const std::string& delimiter) { impl_->delimiter = delimiter; }

void TextOutputStream::Close() {
  if (!impl_->file) return;
  const std::unique_ptr<AtomicFile> file = std::move(impl_->file);
  file->Commit();
}

}  // namespace fw
