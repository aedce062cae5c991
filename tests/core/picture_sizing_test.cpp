/*
 * Checks the sizing arithmetic. ScaledSize fits a picture into a box by one factor, enlarging as
 * well as shrinking. SizeLimitBytes turns a limit into bytes. SaveUnderLimit tries saves at
 * falling qualities; FakeSaves answers each with a length from a table and records the quality,
 * which is compared with Qualities.
 */
#include "core/picture_sizing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScaledSize, FitsThePictureInsideTheBoxByOneFactor) {
  struct Case {
    int32_t width, height, max_width, max_height;
    core::PixelSize expected;
  };
  // The factor is the smaller ratio: 3840x2880 into 1920x1080 takes min(0.5, 0.375), giving
  // 1440x1080; 100000x1 takes 0.0192, so its height rounds to 0.
  const Case cases[] = {
      {3840, 2880, 1920, 1080, {1440, 1080}},
      {2880, 3840, 1920, 1080, {810, 1080}},
      {3840, 2160, 1920, 1080, {1920, 1080}},
      {1920, 1080, 1920, 1080, {1920, 1080}},
      {800, 600, 1920, 1080, {1440, 1080}},  // enlarged
      {100, 100, 1920, 1080, {1080, 1080}},  // enlarged
      // A product one unit short of a whole number rounds to it.
      {6028, 3391, 1920, 1080, {1920, 1080}},
      {6000, 4000, 1920, 1080, {1620, 1080}},
      // A limit of 0 from a hand-edited file gives a side of 0, which the
      // picture then refuses.
      {800, 600, 0, 1080, {0, 0}},
      {100000, 1, 1920, 1080, {1920, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::ScaledSize(c.width, c.height, c.max_width, c.max_height), c.expected)
        << c.width << "x" << c.height << " into " << c.max_width << "x" << c.max_height;
  }
}

TEST(SizeLimitBytes, NeverOverflows) {
  EXPECT_EQ(core::SizeLimitBytes(1000), 1000000);
  // 2147483647 x 1000 needs 64 bits.
  EXPECT_EQ(core::SizeLimitBytes(2147483647), 2147483647000LL);
  EXPECT_EQ(core::SizeLimitBytes(-5), -5000);
}

// Saves whose lengths come from a table, one per quality, recording the
// qualities asked for.
struct FakeSaves {
  std::vector<uint64_t> lengths;
  std::vector<int32_t> qualities;
  uint64_t operator()(int32_t quality) {
    qualities.push_back(quality);
    // at() throws if more saves are asked for than the table holds.
    return lengths.at(qualities.size() - 1);
  }
};

std::vector<int32_t> Qualities(int32_t from, int32_t to) {
  std::vector<int32_t> result;
  // Steps of 5, so Qualities(100, 0) gives 21 qualities: 100, 95, ..., 0.
  for (int32_t q = from; q >= to; q -= 5) result.push_back(q);
  return result;
}

TEST(SaveUnderLimit, StopsAtTheFirstSaveStrictlyUnderTheLimit) {
  struct Case {
    const char* what;
    int64_t limit;
    std::vector<uint64_t> lengths;
    int32_t kept;
  };
  // With a limit of 1000, quality 80 gives 1000, which is not under, so 75 (999) is kept; a limit
  // of 1001 keeps 80.
  const std::vector<uint64_t> falling = {3000, 2500, 2000, 1500, 1000, 999, 500};
  const Case cases[] = {
      {"first save fits", 4000, falling, 100},
      {"a file exactly at the limit goes on", 1000, falling, 75},
      {"one byte under fits", 1001, falling, 80},
  };
  for (const Case& c : cases) {
    FakeSaves saves{c.lengths, {}};
    // std::ref makes the calls record into `saves`, which the next line reads.
    EXPECT_EQ(core::SaveUnderLimit(c.limit, std::ref(saves)), c.kept) << c.what;
    EXPECT_EQ(saves.qualities, Qualities(100, c.kept)) << c.what;
  }
}

TEST(SaveUnderLimit, KeepsQualityZeroAfterTwentyOneSaves) {
  for (int64_t limit : {int64_t{10}, int64_t{0}, int64_t{-5000}}) {
    FakeSaves saves{std::vector<uint64_t>(21, 5000), {}};
    EXPECT_EQ(core::SaveUnderLimit(limit, std::ref(saves)), 0);
    EXPECT_EQ(saves.qualities, Qualities(100, 0));
  }
}

}  // namespace
