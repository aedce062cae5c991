#pragma once

#include <memory>
#include <string>

#include "framework/object.h"

namespace fw {

class FolderItem;

// Reads a text file. A UTF-8 byte order mark at its start, which editors on
// some systems write, is not part of the text.
class TextInputStream : public Object {
 public:
  // Opens `item` for reading. Raises NilObjectException for a nil item and
  // IOException when the file cannot be opened or is no regular file (a
  // folder, a pipe, a device); never gives nil.
  static std::shared_ptr<TextInputStream> Open(const std::shared_ptr<FolderItem>& item);
  ~TextInputStream() override;

  // The rest of the file's bytes. Raises IOException on a read error.
  std::string ReadAll();
  // The next `count` bytes of the file, fewer at its end; memory is taken
  // for what there is, not for `count`. Raises IOException on a read error.
  std::string Read(size_t count);
  // Closes the stream; later reads raise IOException.
  void Close();

 private:
  struct Impl;
  explicit TextInputStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Writes a text file. The new content replaces the file only when the stream
// is closed, in one step: until then, and for a stream released unclosed or
// after a failed write, the file keeps its previous content. A link at the
// file's name stays; the file it leads to is replaced, keeping its owner,
// group and mode, but never a device or a pipe. A read-only file (one the
// process may read but not write, or whose mode lets no one write it) is
// never replaced, nor one whose owner cannot be kept (another user's, unless
// the process is the superuser's): Create or Close raises IOException.
class TextOutputStream : public Object {
 public:
  // Starts a new, empty content for `item`. Raises NilObjectException for a
  // nil item and IOException when the file cannot be written.
  static std::shared_ptr<TextOutputStream> Create(const std::shared_ptr<FolderItem>& item);
  ~TextOutputStream() override;

  // Writes `text`. Raises IOException on a write error.
  void Write(const std::string& text);
  // Writes `text` and the delimiter. Raises IOException on a write error.
  void WriteLine(const std::string& text);
  // The line delimiter, the platform line ending unless set.
  const std::string& Delimiter() const;
  void SetDelimiter(const std::string& delimiter);
  // Puts the new content in place of the file. Raises IOException when that
  // fails, or an earlier write did, leaving the previous file.
  void Close();

 private:
  struct Impl;
  explicit TextOutputStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
