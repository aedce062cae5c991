#pragma once

// A JPEG that lacks the two bytes ending its data, read as if it had them.
// For the framework's .cpp files that decode pictures.

#include <filesystem>
#include <optional>
#include <vips/vips8>

namespace fw {

// The JPEG `file` followed by its end marker, streamed from the file, when
// the file lacks the marker; none when it has it, or cannot be opened (read
// by name, it then fails with the reason). The source keeps the file open
// until the last picture read from it goes.
std::optional<vips::VSource> WithEndMarker(const std::filesystem::path& file);

}  // namespace fw
