#include "framework/tiff_layout.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

namespace fw {

namespace {

constexpr uint16_t kImageLength = 257;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kTileLength = 323;
constexpr uint16_t kUncompressed = 1;
// More entries than any writer uses; the header is damaged.
constexpr uint64_t kMaxEntries = 4096;

// A TIFF file's bytes, read in its own byte order.
class TiffReader {
 public:
  explicit TiffReader(const std::filesystem::path& file) : in_(file, std::ios::binary) {}

  // Reads the header; false when this is no TIFF.
  bool Start() {
    char order[2];
    if (!Read(0, order, 2)) return false;
    if (order[0] == 'I' && order[1] == 'I') {
      big_endian_ = false;
    } else if (order[0] == 'M' && order[1] == 'M') {
      big_endian_ = true;
    } else {
      return false;
    }
    const std::optional<uint64_t> magic = Number(2, 2);
    if (magic == 42) return true;
    big_ = magic == 43;
    return big_;
  }

  std::optional<uint64_t> FirstDirectory() { return big_ ? Number(8, 8) : Number(4, 4); }

  // Calls `entry(tag, type, count, at)` for each entry of the directory at
  // `offset`, `at` being where its value (or the value's offset) lies.
  template <class Entry>
  bool ForEachEntry(uint64_t offset, Entry entry) {
    const std::optional<uint64_t> count = Number(offset, big_ ? 8 : 2);
    if (!count || *count > kMaxEntries) return false;
    const uint64_t size = big_ ? 20 : 12;
    for (uint64_t i = 0; i < *count; ++i) {
      const uint64_t at = offset + (big_ ? 8 : 2) + i * size;
      const std::optional<uint64_t> tag = Number(at, 2);
      const std::optional<uint64_t> type = Number(at + 2, 2);
      const std::optional<uint64_t> values = Number(at + 4, big_ ? 8 : 4);
      if (!tag || !type || !values) return false;
      entry(uint16_t(*tag), uint16_t(*type), *values, at + (big_ ? 12 : 8));
    }
    return true;
  }

  // A single SHORT, LONG or LONG8 value held in an entry.
  std::optional<uint64_t> Value(uint16_t type, uint64_t count, uint64_t at) {
    if (count != 1) return std::nullopt;
    if (type == 3) return Number(at, 2);
    if (type == 4) return Number(at, 4);
    if (type == 16) return Number(at, 8);
    return std::nullopt;
  }

 private:
  bool Read(uint64_t offset, char* bytes, size_t size) {
    in_.clear();
    in_.seekg(std::streamoff(offset));
    return in_.read(bytes, std::streamsize(size)).gcount() == std::streamsize(size);
  }

  std::optional<uint64_t> Number(uint64_t offset, size_t size) {
    unsigned char bytes[8];
    if (!Read(offset, reinterpret_cast<char*>(bytes), size)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint64_t(bytes[big_endian_ ? size - 1 - i : i]) << (8 * i);
    return value;
  }

  std::ifstream in_;
  bool big_endian_ = false;
  bool big_ = false;
};

}  // namespace

int64_t TiffLinesDecodedAtOnce(const std::filesystem::path& file) {
  TiffReader tiff(file);
  if (!tiff.Start()) return 0;
  const std::optional<uint64_t> directory = tiff.FirstDirectory();
  if (!directory) return 0;

  std::optional<uint64_t> height, rows_per_strip, tile_length;
  uint64_t compression = kUncompressed, strips = 0;
  const bool read = tiff.ForEachEntry(*directory, [&](uint16_t tag, uint16_t type, uint64_t count, uint64_t at) {
    if (tag == kImageLength) height = tiff.Value(type, count, at);
    if (tag == kCompression) compression = tiff.Value(type, count, at).value_or(0);
    if (tag == kStripOffsets) strips = count;
    if (tag == kRowsPerStrip) rows_per_strip = tiff.Value(type, count, at);
    if (tag == kTileLength) tile_length = tiff.Value(type, count, at);
  });
  if (!read || !height || *height == 0) return 0;
  if (tile_length) return int64_t(std::min(*tile_length, *height));
  // libtiff cuts a single uncompressed strip into strips of a few lines.
  if (compression == kUncompressed && strips == 1) return 1;
  // Without the tag the whole picture is one strip.
  return int64_t(std::min(rows_per_strip.value_or(*height), *height));
}

}  // namespace fw
