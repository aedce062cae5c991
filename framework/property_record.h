#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace fw {

// The declared type of a property that a record can set; it fixes how many
// bytes the value takes in the record.
enum class PropertyType { kInt32, kBoolean, kColor, kString };

// A colour as three channel bytes, in record order.
struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Color&) const = default;
};

using PropertyValue = std::variant<int32_t, bool, Color, std::string>;

// Reads a property record: entries of a name in ASCII letters (digits and
// underscores allowed), one space and a value whose width follows the declared
// type that `type_of` gives for the name (Int32: 4 bytes big-endian; Boolean:
// 1 byte, 00 or 01; Color: 3 bytes; String: a 4-byte big-endian length and
// that many bytes). The record holds zero bytes and is read by its length.
// Calls `type_of` and `apply` with the name as the record writes it, `apply`
// once per entry in record order. Raises RuntimeException naming the record's
// offset when `type_of` knows no such name, a name lacks its space, a Boolean
// byte is neither 00 nor 01 or the record ends inside an entry; it never reads
// past the record's end.
void ReadPropertyRecord(std::string_view record,
                        const std::function<std::optional<PropertyType>(std::string_view name)>& type_of,
                        const std::function<void(std::string_view name, const PropertyValue& value)>& apply);

// Appends one entry in the record format to `record`; raises RuntimeException,
// leaving `record` as it was, for a name that the reader could not read back.
void AppendPropertyEntry(std::string& record, std::string_view name, const PropertyValue& value);

}  // namespace fw
