#pragma once

#include <cstdint>
#include <filesystem>

namespace fw {

// How many lines of the first picture in the TIFF `file` its decoder (libtiff)
// decodes at once: a strip, or a row of tiles, as the file's header lays them
// out. 0 when the header cannot be read.
int64_t TiffLinesDecodedAtOnce(const std::filesystem::path& file);

}  // namespace fw
