#include "tests/support/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <vips/vips8>

#include "tests/support/files.h"

namespace testing_support {

namespace {

using vips::VImage;

void StartVips() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("qvz-tests") != 0) throw std::runtime_error("cannot start libvips");
    // Tests rewrite files under the same name; a cached decode would be stale.
    vips_cache_set_max(0);
  });
}

// Turns a libvips error into a plain one, with the file it was about.
template <class Action>
auto Checked(const std::filesystem::path& file, Action action) {
  StartVips();
  // libvips keeps errors that no call reported; they would join this message.
  vips_error_clear();
  try {
    return action();
  } catch (const vips::VError& error) {
    std::string message = error.what();
    vips_error_clear();
    throw std::runtime_error(file.string() + ": " + message);
  }
}

VImage Srgb(const VImage& image) {
  return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage Constant(int width, int height, const Colour& colour) {
  return Srgb(
      (VImage::black(width, height) + std::vector<double>{colour.r, colour.g, colour.b}).cast(VIPS_FORMAT_UCHAR));
}

VImage Content(int width, int height, const TestPictureOptions& options) {
  if (options.fill.a != 0) return Constant(width, height, options.fill);
  const VImage xy = VImage::xyz(width, height);
  const VImage red = xy[0] * (255.0 / std::max(1, width - 1));
  const VImage green = xy[1] * (255.0 / std::max(1, height - 1));
  VImage image = VImage::bandjoin({red, green, red * 0 + 128});
  if (options.noise) {
    // Unsmoothed noise on every channel: about as hard to compress as it gets.
    auto noise = [&](int seed) {
      return VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("seed", seed));
    };
    image = image + VImage::bandjoin({noise(7), noise(8), noise(9)}) - 128;
  }
  return Srgb(image.cast(VIPS_FORMAT_UCHAR));
}

VImage WithCornerMarks(VImage image) {
  image = image.copy_memory();
  const int width = std::max(1, image.width() / 4);
  const int height = std::max(1, image.height() / 4);
  auto ink = [](const Colour& c) { return std::vector<double>{c.r, c.g, c.b}; };
  image.draw_rect(ink(kTopLeftMark), 0, 0, width, height, VImage::option()->set("fill", true));
  image.draw_rect(ink(kTopRightMark), image.width() - width, 0, width, height, VImage::option()->set("fill", true));
  return image;
}

// The colour bands in their stored form: CMYK, another profile, 16 bits.
VImage Stored(VImage image, const TestPictureOptions& options) {
  const int depth = options.sixteen_bit ? 16 : 8;
  const bool embed = *options.profile != '\0';
  if (options.cmyk || embed) {
    const VipsIntent intent = options.perceptual ? VIPS_INTENT_PERCEPTUAL : VIPS_INTENT_RELATIVE;
    image =
        image.icc_transform(embed ? options.profile : "cmyk",
                            VImage::option()->set("input_profile", "srgb")->set("depth", depth)->set("intent", intent));
    if (!embed) image.remove(VIPS_META_ICC_NAME);
    return image;
  }
  if (options.sixteen_bit) {
    image = (image.cast(VIPS_FORMAT_USHORT) * 257)
                .cast(VIPS_FORMAT_USHORT)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  }
  return image;
}

// 255 on the left half, 0 elsewhere.
VImage LeftHalf(int width, int height) { return VImage::xyz(width, height)[0] < width / 2; }

VImage AlphaBand(int width, int height, const TestPictureOptions& options) {
  const double opaque = std::round((options.sixteen_bit ? 65535 : 255) * options.opacity);
  const VImage alpha = (1 - LeftHalf(width, height) / 255) * opaque;
  return alpha.cast(options.sixteen_bit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
}

vips::VOption* SaveOptions(const std::filesystem::path& file, const TestPictureOptions& options) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (options.interlaced && extension != ".jpg" && extension != ".jpeg" && extension != ".png") {
    throw std::runtime_error(file.string() + ": only JPEG and PNG files are interlaced");
  }
  vips::VOption* save = VImage::option();
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".webp" || extension == ".heic" ||
      extension == ".avif") {
    save->set("Q", options.quality);
  }
  if (options.interlaced) save->set("interlace", true);
  return save;
}

VImage Colours8(const std::filesystem::path& file) {
  VImage image = VImage::new_from_file(file.c_str()).colourspace(VIPS_INTERPRETATION_sRGB);
  return image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
}

Colour ToColour(const std::vector<double>& bands) {
  if (bands.size() < 3) throw std::runtime_error("not a colour picture");
  return Colour{bands[0], bands[1], bands[2], bands.size() > 3 ? bands[3] : 255.0};
}

// ---- Headers, byte by byte

// Where each coefficient of a quantisation table, stored in zigzag order,
// sits in the 8 x 8 block.
constexpr std::array<int, 64> kZigzagToRow = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

class Bytes {
 public:
  explicit Bytes(const std::filesystem::path& file) : file_(file), bytes_(ReadFileText(file)) {}

  std::string& all() { return bytes_; }
  int At(size_t offset) const {
    if (offset >= bytes_.size()) throw std::runtime_error(file_.string() + ": cut short");
    return static_cast<uint8_t>(bytes_[offset]);
  }
  int Big16(size_t offset) const { return At(offset) << 8 | At(offset + 1); }
  void PutBig(size_t offset, uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes_.at(offset + i) = char(value & 0xFF);
  }
  [[noreturn]] void Fail(const std::string& why) const { throw std::runtime_error(file_.string() + ": " + why); }

 private:
  std::filesystem::path file_;
  std::string bytes_;
};

// Calls `segment` with each marker before the first scan and the offset of
// its length field.
void ForEachJpegSegment(const Bytes& bytes, const std::function<void(int, size_t)>& segment) {
  if (bytes.At(0) != 0xFF || bytes.At(1) != 0xD8) bytes.Fail("not a JPEG");
  size_t at = 2;
  while (true) {
    if (bytes.At(at) != 0xFF) bytes.Fail("no marker at byte " + std::to_string(at));
    while (bytes.At(at) == 0xFF) ++at;  // fill bytes
    const int marker = bytes.At(at++);
    // Tables and frame headers come before the start of the scan.
    if (marker == 0xDA || marker == 0xD9) return;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    segment(marker, at);
    at += size_t(bytes.Big16(at));
  }
}

// An ICC profile's tags: where the data of each lies, by its signature.
struct ProfileTag {
  size_t entry;   // of the tag table, where the signature starts
  size_t offset;  // of the tag's data
};

std::vector<std::pair<std::string, ProfileTag>> ProfileTags(const Bytes& profile) {
  std::vector<std::pair<std::string, ProfileTag>> tags;
  const auto big32 = [&](size_t at) { return size_t(profile.Big16(at)) << 16 | size_t(profile.Big16(at + 2)); };
  const size_t count = big32(128);
  for (size_t i = 0, entry = 132; i < count; ++i, entry += 12) {
    std::string signature;
    for (size_t k = 0; k < 4; ++k) signature += char(profile.At(entry + k));
    tags.push_back({signature, {entry, big32(entry + 4)}});
  }
  return tags;
}

// The offset of output table `channel` of the lut16 ('mft2') tag at `at`,
// or of its input table when `input`: each table is `entries` 16-bit values.
size_t Lut16Table(const Bytes& profile, size_t at, int channel, bool input) {
  if (profile.At(at) != 'm' || profile.At(at + 1) != 'f' || profile.At(at + 2) != 't' || profile.At(at + 3) != '2') {
    profile.Fail("not a lut16 tag");
  }
  const size_t inputs = size_t(profile.At(at + 8));
  const size_t outputs = size_t(profile.At(at + 9));
  const size_t grid = size_t(profile.At(at + 10));
  const size_t input_entries = size_t(profile.Big16(at + 48));
  const size_t output_entries = size_t(profile.Big16(at + 50));
  const size_t tables = at + 52;
  if (input) return tables + size_t(channel) * input_entries * 2;
  size_t clut = outputs;
  for (size_t i = 0; i < inputs; ++i) clut *= grid;
  return tables + inputs * input_entries * 2 + clut * 2 + size_t(channel) * output_entries * 2;
}

// PNG's chunk checksum (ISO 3309 CRC-32).
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

void WritePerceptualOnlyCmykProfile(const std::filesystem::path& file) {
  Checked(file, [&] {
    VipsBlob* blob = nullptr;
    if (vips_profile_load("cmyk", &blob, nullptr) != 0) throw vips::VError();
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    WriteFileText(file, std::string(static_cast<const char*>(data), size));
    vips_area_unref(VIPS_AREA(blob));
    return 0;
  });
  Bytes profile(file);
  constexpr int kBlack = 3;
  for (const auto& [signature, tag] : ProfileTags(profile)) {
    if (signature == "A2B0") {
      // Its black read backwards: a black input table mirrored ...
      const size_t table = Lut16Table(profile, tag.offset, kBlack, true);
      const size_t entries = size_t(profile.Big16(tag.offset + 48));
      for (size_t i = 0; i < entries / 2; ++i) {
        const int low = profile.Big16(table + 2 * i);
        const int high = profile.Big16(table + 2 * (entries - 1 - i));
        profile.PutBig(table + 2 * i, uint32_t(high), 2);
        profile.PutBig(table + 2 * (entries - 1 - i), uint32_t(low), 2);
      }
    } else if (signature == "B2A0") {
      // ... and written backwards: a black output table turned upside down.
      const size_t table = Lut16Table(profile, tag.offset, kBlack, false);
      const size_t entries = size_t(profile.Big16(tag.offset + 50));
      for (size_t i = 0; i < entries; ++i) {
        profile.PutBig(table + 2 * i, uint32_t(65535 - profile.Big16(table + 2 * i)), 2);
      }
    } else if (signature == "A2B1" || signature == "A2B2" || signature == "B2A1" || signature == "B2A2") {
      profile.all()[tag.entry] = 'x';
    }
  }
  WriteFileText(file, profile.all());
}

void WriteTwoToneDrawing(const std::filesystem::path& file, int width, int height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::string half = std::to_string(width / 2), rest = std::to_string(width - width / 2);
  if (file.extension() == ".svg") {
    WriteFileText(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\">" +
                            "<rect width=\"" + half + "\" height=\"" + h + "\" fill=\"#000\"/>" + "<rect x=\"" + half +
                            "\" width=\"" + rest + "\" height=\"" + h + "\" fill=\"#fff\"/></svg>\n");
    return;
  }
  if (file.extension() != ".pdf") throw std::runtime_error(file.string() + ": neither SVG nor PDF");
  // One page whose content paints the two rectangles; the cross-reference
  // table gives where each object starts, in entries of 20 bytes.
  const std::string content =
      "0 0 0 rg 0 0 " + half + " " + h + " re f 1 1 1 rg " + half + " 0 " + rest + " " + h + " re f\n";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  WriteFileText(file, pdf);
}

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
  return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ", " << colour.a << ")";
}

double MaxDifference(const Colour& x, const Colour& y) {
  return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b), std::abs(x.a - y.a)});
}

void WriteTestPicture(const std::filesystem::path& file, int width, int height, const TestPictureOptions& options) {
  Checked(file, [&] {
    VImage image = Content(width, height, options);
    if (options.corner_marks) image = WithCornerMarks(image);
    if (options.alpha) image = Srgb(LeftHalf(width, height).ifthenelse(std::vector<double>{0, 255, 0}, image));
    image = Stored(image, options);
    if (options.alpha) image = image.bandjoin(AlphaBand(width, height, options));
    if (options.orientation != 1) {
      image = image.copy();
      image.set(VIPS_META_ORIENTATION, options.orientation);
    }
    image.write_to_file(file.c_str(), SaveOptions(file, options));
    if (ReadPictureInfo(file).orientation != options.orientation) {
      throw std::runtime_error(file.string() + ": the format did not keep the orientation tag");
    }
    return 0;
  });
}

PictureInfo ReadPictureInfo(const std::filesystem::path& file) {
  return Checked(file, [&] {
    const VImage image = VImage::new_from_file(file.c_str());
    PictureInfo info;
    info.width = image.width();
    info.height = image.height();
    info.bands = image.bands();
    info.loader = image.get_string(VIPS_META_LOADER);
    info.interpretation = vips_enum_nick(VIPS_TYPE_INTERPRETATION, image.interpretation());
    if (image.get_typeof(VIPS_META_ORIENTATION) != 0) info.orientation = image.get_int(VIPS_META_ORIENTATION);
    return info;
  });
}

Colour PixelAt(const std::filesystem::path& file, int x, int y) {
  return Checked(file, [&] { return ToColour(Colours8(file).getpoint(x, y)); });
}

Colour MeanColour(const std::filesystem::path& file, int left, int top, int width, int height) {
  return Checked(file, [&] {
    const VImage region = Colours8(file).crop(left, top, width, height);
    std::vector<double> means;
    for (int band = 0; band < region.bands(); ++band) means.push_back(region[band].avg());
    return ToColour(means);
  });
}

std::vector<Colour> PixelRow(const std::filesystem::path& file, int y) {
  return Checked(file, [&] {
    VImage row = Colours8(file);
    row = row.crop(0, y, row.width(), 1).cast(VIPS_FORMAT_UCHAR).copy_memory();
    size_t size = 0;
    std::unique_ptr<void, void (*)(void*)> memory(row.write_to_memory(&size), g_free);
    const auto* bytes = static_cast<const uint8_t*>(memory.get());
    const int bands = row.bands();
    std::vector<Colour> pixels;
    for (int x = 0; x < row.width(); ++x) {
      const uint8_t* p = bytes + size_t(x) * size_t(bands);
      const bool colour = bands >= 3;
      const double alpha = bands == 2 || bands == 4 ? double(p[bands - 1]) : 255.0;
      pixels.push_back(colour ? Colour{double(p[0]), double(p[1]), double(p[2]), alpha}
                              : Colour{double(p[0]), double(p[0]), double(p[0]), alpha});
    }
    return pixels;
  });
}

std::vector<int> JpegQuantTable(const std::filesystem::path& file, int table) {
  const Bytes bytes(file);
  std::vector<int> values;
  ForEachJpegSegment(bytes, [&](int marker, size_t at) {
    if (marker != 0xDB || !values.empty()) return;
    const size_t end = at + size_t(bytes.Big16(at));
    for (size_t p = at + 2; p < end;) {
      const bool sixteen_bit = (bytes.At(p) >> 4) != 0;
      const int id = bytes.At(p) & 0x0F;
      ++p;
      std::vector<int> entries(64);
      for (int k = 0; k < 64; ++k, p += sixteen_bit ? 2 : 1) {
        entries[size_t(kZigzagToRow[size_t(k)])] = sixteen_bit ? bytes.Big16(p) : bytes.At(p);
      }
      if (id == table) {
        values = std::move(entries);
        return;
      }
    }
  });
  if (values.empty()) bytes.Fail("no quantisation table " + std::to_string(table));
  return values;
}

void ClaimPictureSize(const std::filesystem::path& file, int width, int height) {
  Bytes bytes(file);
  if (bytes.all().rfind("\x89PNG\r\n\x1A\n", 0) == 0) {
    // IHDR comes first: its width and height, then its checksum over the
    // chunk's type and data.
    bytes.PutBig(16, uint32_t(width), 4);
    bytes.PutBig(20, uint32_t(height), 4);
    bytes.PutBig(29, Crc32(bytes.all().substr(12, 17)), 4);
  } else {
    bool found = false;
    ForEachJpegSegment(bytes, [&](int marker, size_t at) {
      // The frame headers: SOF0 to SOF15 less DHT, JPG and DAC.
      if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC) return;
      bytes.PutBig(at + 3, uint32_t(height), 2);
      bytes.PutBig(at + 5, uint32_t(width), 2);
      found = true;
    });
    if (!found) bytes.Fail("no frame header");
  }
  WriteFileText(file, bytes.all());
}

}  // namespace testing_support
