#include "tests/support/fault_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

#include "tests/support/files.h"

namespace testing_support {
namespace {

using vips::VImage;

void AppendBig32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void AppendChunk(std::string& png, const char* type, const std::string& data) {
  AppendBig32(png, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  AppendBig32(png, static_cast<uint32_t>(
                       ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// Each row is a filter byte (0, none) and `width` black pixels: all zeros.
std::string CompressedZeroRows(int width, int height) {
  z_stream stream{};
  if (::deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("zlib failed");
  std::vector<Bytef> row(static_cast<size_t>(width) + 1, 0);
  std::string out;
  std::vector<Bytef> buffer(1 << 16);
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int result;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = ::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  ::deflateEnd(&stream);
  return out;
}

void StartVips() {
  // libvips takes a second start as a no-op.
  static const bool started = VIPS_INIT("qvz-tests") == 0;
  if (!started) throw std::runtime_error("cannot start libvips");
}

void Check(const std::filesystem::path& file, bool done) {
  if (!done) throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace

void WriteBlackPng(const std::filesystem::path& file, int width, int height) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  AppendBig32(header, static_cast<uint32_t>(width));
  AppendBig32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, greyscale, deflate, no filter, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", CompressedZeroRows(width, height));
  AppendChunk(png, "IEND", "");
  WriteFileText(file, png);
}

void CutInHalf(const std::filesystem::path& file) {
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

void PutGarbageInTheMiddle(const std::filesystem::path& file, size_t count) {
  std::string bytes = ReadFileText(file);
  if (bytes.size() < 2 * count) throw std::runtime_error(file.string() + ": too small for the garbage");
  std::mt19937 random(20240601);
  const size_t start = (bytes.size() - count) / 2;
  for (size_t i = 0; i < count; ++i) bytes[start + i] = static_cast<char>(random() & 0xFF);
  WriteFileText(file, bytes);
}

void PutBytesBeforeJpegMarker(const std::filesystem::path& file, int marker, size_t count) {
  std::string bytes = ReadFileText(file);
  const size_t at = bytes.find(std::string{'\xFF', static_cast<char>(marker)});
  if (at == std::string::npos) throw std::runtime_error(file.string() + ": no such marker");
  bytes.insert(at, count, '\0');
  WriteFileText(file, bytes);
}

void RemoveJpegEndMarker(const std::filesystem::path& file) {
  std::string bytes = ReadFileText(file);
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) {
    throw std::runtime_error(file.string() + ": no end marker");
  }
  bytes.resize(bytes.size() - 2);
  WriteFileText(file, bytes);
}

void WriteSvgWithAHeavyFilter(const std::filesystem::path& file) {
  WriteFileText(file,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6000\" height=\"6000\">"
                "<filter id=\"f\"><feTurbulence baseFrequency=\"0.01\" numOctaves=\"8\"/></filter>"
                "<rect width=\"6000\" height=\"6000\" filter=\"url(#f)\"/></svg>\n");
}

void WriteGreyPicture(const std::filesystem::path& file, int width, int height) {
  StartVips();
  VImage grey = (VImage::xyz(width, height)[0] * (255.0 / std::max(1, width - 1)))
                    .cast(VIPS_FORMAT_UCHAR)
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  try {
    grey.write_to_file(file.c_str());
  } catch (const vips::VError&) {
    vips_error_clear();
    Check(file, false);
  }
}

void WriteAnimatedGif(const std::filesystem::path& file, int width, int height, int frames) {
  StartVips();
  // libvips writes a picture as frames of "page-height" rows each.
  VImage strip =
      (VImage::xyz(width, height * frames)[1] * (255.0 / std::max(1, height * frames - 1))).cast(VIPS_FORMAT_UCHAR);
  strip = VImage::bandjoin({strip, strip, 255 - strip})
              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  strip.set("page-height", height);
  try {
    strip.gifsave(file.c_str());
  } catch (const vips::VError&) {
    vips_error_clear();
    Check(file, false);
  }
}

}  // namespace testing_support
