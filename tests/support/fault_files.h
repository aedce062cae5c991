#pragma once

// Damaged, hostile and unusual picture files for the tests of bad input, made
// on the spot: nothing of them is kept in the repository.

#include <filesystem>

namespace testing_support {

// A greyscale PNG of width x height black pixels, its pixel data compressed
// by zlib: a few hundred kilobytes that decode to width x height bytes, the
// shape of a decompression bomb.
void WriteBlackPng(const std::filesystem::path& file, int width, int height);

// Cuts `file` to half its length.
void CutInHalf(const std::filesystem::path& file);

// Overwrites `count` bytes in the middle of `file` with pseudo-random bytes,
// the same on every run.
void PutGarbageInTheMiddle(const std::filesystem::path& file, size_t count);

// Puts `count` zero bytes into the JPEG `file` right before its first
// marker `marker` (0xDA: the start of the scan), where a decoder passes over
// them with a warning.
void PutBytesBeforeJpegMarker(const std::filesystem::path& file, int marker, size_t count);

// Removes the two bytes (FF D9) that end the JPEG `file`, after data that is
// otherwise complete, as some cameras and editors leave them out. Throws
// when the file does not end with them.
void RemoveJpegEndMarker(const std::filesystem::path& file);

// An SVG drawing of 6000 x 6000 in a few hundred bytes: one turbulence
// filter over the whole page, which takes minutes and most of a gigabyte to
// draw at that size.
void WriteSvgWithAHeavyFilter(const std::filesystem::path& file);

// An 8-bit greyscale picture (a smooth gradient) in the format its extension
// names.
void WriteGreyPicture(const std::filesystem::path& file, int width, int height);

// An animated GIF of `frames` frames of width x height pixels.
void WriteAnimatedGif(const std::filesystem::path& file, int width, int height, int frames);

}  // namespace testing_support
