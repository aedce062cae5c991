// Feeds arbitrary bytes to the property-record reader. Whatever it is given,
// it must stop with RuntimeException or read entries that, written out again,
// give back exactly the bytes it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "framework/exceptions.h"
#include "framework/property_record.h"

namespace {

// The names of the window's records with their declared types; lookups
// ignore letter case, as the framework's do.
std::optional<fw::PropertyType> TypeOf(std::string_view name) {
  static constexpr std::pair<const char*, fw::PropertyType> kNames[] = {
      {"Width", fw::PropertyType::kInt32},       {"Index", fw::PropertyType::kInt32},
      {"LimitText", fw::PropertyType::kInt32},   {"Visible", fw::PropertyType::kBoolean},
      {"Multiline", fw::PropertyType::kBoolean}, {"Default", fw::PropertyType::kBoolean},
      {"BackColor", fw::PropertyType::kColor},   {"TextColor", fw::PropertyType::kColor},
      {"Text", fw::PropertyType::kString},       {"Name", fw::PropertyType::kString},
      {"Mask", fw::PropertyType::kString},       {"T", fw::PropertyType::kString},
      {"B", fw::PropertyType::kBoolean},         {"I", fw::PropertyType::kInt32},
      {"C", fw::PropertyType::kColor},
  };
  for (const auto& [known, type] : kNames) {
    const std::string_view declared(known);
    if (declared.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = (declared[i] | 0x20) == (name[i] | 0x20);
    }
    if (same) return type;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  std::string written;
  try {
    fw::ReadPropertyRecord(record, TypeOf, [&](std::string_view name, const fw::PropertyValue& value) {
      fw::AppendPropertyEntry(written, name, value);
    });
  } catch (const fw::RuntimeException&) {
    // A damaged record: what was read before the damage must still be a
    // true copy of the record's start.
    if (record.substr(0, written.size()) != written) std::abort();
    return 0;
  }
  if (written != record) std::abort();
  return 0;
}
