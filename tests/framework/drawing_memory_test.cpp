// The reduction the decoder is asked for, and the memory a drawing takes,
// worked out before anything is decoded.
#include "framework/drawing_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using fw::Decoder;
using fw::DecoderHolds;
using fw::MemoryVerdict;

Decoder Lines(int64_t lines, int64_t bytes_per_pixel = 3, bool shrinks = true) {
  Decoder decoder;
  decoder.holds = DecoderHolds::kLines;
  decoder.lines_at_once = lines;
  decoder.bytes_per_pixel = bytes_per_pixel;
  decoder.shrinks_on_load = shrinks;
  return decoder;
}

Decoder BaselineJpeg() { return Lines(16); }

Decoder ProgressiveJpeg(double coefficients_per_pixel) {
  Decoder decoder;
  decoder.holds = DecoderHolds::kCoefficients;
  decoder.coefficients_per_pixel = coefficients_per_pixel;
  decoder.shrinks_on_load = true;
  return decoder;
}

Decoder Whole(int64_t bytes_per_pixel) {
  Decoder decoder;
  decoder.holds = DecoderHolds::kWhole;
  decoder.bytes_per_pixel = bytes_per_pixel;
  return decoder;
}

Decoder Holding(DecoderHolds holds) {
  Decoder decoder;
  decoder.holds = holds;
  return decoder;
}

struct Row {
  const char* what;
  int64_t width, height;
  Decoder decoder;
  int64_t copy_width, copy_height;
  bool streamed;
  // What must come of it.
  int shrink;
  int64_t bytes_held;
  MemoryVerdict verdict;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

constexpr auto kFits = MemoryVerdict::kFits;
constexpr auto kCopyTooLarge = MemoryVerdict::kCopyTooLarge;
constexpr auto kPictureTooLarge = MemoryVerdict::kPictureTooLarge;

// Bytes held: the most of the decoder's share with the copy drawn (4 bytes a
// pixel), the picture held decoded (4 bytes a pixel) with either, and the
// copy with the file saved from it (4.5 bytes a pixel at quality 100).
// 872415232 bytes are left for them under 1 GiB.
const Row kRows[] = {
    // Ordinary photos: the decoder shrinks only when Lanczos3 keeps a
    // reduction of 4 or more; the copy's save is the most held.
    {"6000x4000 photo to 1620x1080, 3.7 smaller: decoded whole", 6000, 4000, BaselineJpeg(), 1620, 1080, true, 1,
     14871600, kFits},
    {"46-megapixel photo to 1920x1080, 4.7 smaller: decoded whole", 9042, 5087, BaselineJpeg(), 1920, 1080, true, 1,
     17625600, kFits},
    {"16000x16000 to 1080x1080, 14.8 smaller: decoded at half size", 16000, 16000, BaselineJpeg(), 1080, 1080, true, 2,
     9914400, kFits},
    // Streamed, a picture at the header limit costs a few lines.
    {"2^28-pixel JPEG to 9999x9999", 16384, 16384, BaselineJpeg(), 9999, 9999, true, 1, 849830009, kFits},
    {"TIFF in one strip: 6000 lines of 8000 pixels at once", 8000, 6000, Lines(6000, 3, false), 4000, 3000, true, 1,
     192000000, kFits},
    // A progressive JPEG keeps two bytes a coefficient, whatever it hands over.
    {"2^28-pixel progressive JPEG, colour at half size", 16384, 16384, ProgressiveJpeg(1.5), 1080, 1080, true, 2,
     809971968, kFits},
    {"2^28-pixel progressive JPEG, colour at full size", 16384, 16384, ProgressiveJpeg(3), 1080, 1080, true, 2,
     1615278336, kPictureTooLarge},
    // Decoders that hold the whole picture.
    {"2^28-pixel interlaced PNG, 8-bit colour", 16384, 16384, Whole(3), 1080, 1080, true, 1, 809971968, kFits},
    {"2^28-pixel interlaced PNG, 16-bit colour and alpha", 16384, 16384, Whole(8), 1080, 1080, true, 1, 2152149248,
     kPictureTooLarge},
    {"24-megapixel WebP", 6000, 4000, Whole(10), 1620, 1080, true, 1, 246998400, kFits},
    {"64 megapixels by an unmeasured decoder, at 16 bytes a pixel", 8000, 8000, Holding(DecoderHolds::kUnmeasured),
     1080, 1080, true, 1, 1028665600, kPictureTooLarge},
    {"a vector picture rendered at ten times its size", 500, 400, Holding(DecoderHolds::kRendered), 5000, 4000, false,
     1, 170000000, kFits},
    // Held decoded before it is resampled: an enlargement, or a part.
    {"6000x4000 photo enlarged to 9999x6666", 6000, 4000, BaselineJpeg(), 9999, 6666, false, 1, 566553339, kFits},
    {"16 megapixels by an unmeasured decoder, held: both at once", 4000, 4000, Holding(DecoderHolds::kUnmeasured), 2000,
     2000, false, 1, 320000000, kFits},
    {"2^28-pixel JPEG held: decoded at half size to fit", 16384, 16384, BaselineJpeg(), 5461, 5461, false, 2, 387725540,
     kFits},
    // A copy too large on its own.
    {"12000x9000 copy", 640, 480, BaselineJpeg(), 12000, 9000, false, 1, 918000000, kCopyTooLarge},
};

class DrawingMemory : public ::testing::TestWithParam<Row> {};

TEST_P(DrawingMemory, ChoosesTheReductionAndCountsWhatIsHeld) {
  const Row& row = GetParam();
  fw::Drawing drawing;
  drawing.picture_width = row.width;
  drawing.picture_height = row.height;
  drawing.decoder = row.decoder;
  drawing.reduction = std::min(double(row.width) / row.copy_width, double(row.height) / row.copy_height);
  drawing.copy_width = row.copy_width;
  drawing.copy_height = row.copy_height;
  drawing.streamed = row.streamed;

  const fw::DrawingPlan plan = fw::PlanDrawing(drawing);
  EXPECT_EQ(plan.shrink, row.shrink);
  EXPECT_EQ(plan.bytes_held, row.bytes_held);
  EXPECT_EQ(plan.verdict, row.verdict);
  EXPECT_EQ(fw::CopyFitsInMemory(row.copy_width, row.copy_height), row.verdict != kCopyTooLarge);
}

// Each row is named by what it says, its words joined by underscores.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  bool gap = false;
  for (const char c : std::string(info.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawingMemory, ::testing::ValuesIn(kRows), RowName);

TEST(DrawingMemory, TheLargestCopyTheSettingsWindowTakesFits) {
  EXPECT_TRUE(fw::CopyFitsInMemory(9999, 9999));
  EXPECT_FALSE(fw::CopyFitsInMemory(32767, 32767));
}

}  // namespace
