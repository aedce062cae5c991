#include "framework/property_record.h"

#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>

#include "framework/exceptions.h"

namespace fw {
namespace {

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

const char* TypeName(PropertyType type) {
  switch (type) {
    case PropertyType::kInt32:
      return "Int32";
    case PropertyType::kBoolean:
      return "Boolean";
    case PropertyType::kColor:
      return "Color";
    case PropertyType::kString:
      return "String";
  }
  return "unknown";
}

[[noreturn]] void Fail(size_t offset, const std::string& problem) {
  throw RuntimeException("Property record, offset " + std::to_string(offset) + ": " + problem);
}

// Walks a record front to back. Every read checks the remaining length
// first, so a damaged record is reported instead of read past its end.
class RecordCursor {
 public:
  explicit RecordCursor(std::string_view record) : record_(record) {}

  bool AtEnd() const { return offset_ == record_.size(); }
  size_t Offset() const { return offset_; }
  size_t Remaining() const { return record_.size() - offset_; }

  // The entry's name and the space after it.
  std::string_view TakeName() {
    const size_t start = offset_;
    size_t end = start;
    while (end < record_.size() && IsNameByte(record_[end])) ++end;
    if (end == record_.size()) {
      Fail(start,
           "the record ends inside the name '" + std::string(record_.substr(start)) + "' (no space and value follow)");
    }
    if (record_[end] != ' ') {
      if (end == start) Fail(start, "expected a property name, found byte " + Hex(record_[end]));
      Fail(end, "expected a space after the name '" + std::string(record_.substr(start, end - start)) +
                    "', found byte " + Hex(record_[end]));
    }
    if (end == start) Fail(start, "empty property name before the space");
    offset_ = end + 1;
    return record_.substr(start, end - start);
  }

  PropertyValue TakeValue(std::string_view name, PropertyType type) {
    switch (type) {
      case PropertyType::kInt32:
        return static_cast<int32_t>(TakeUInt32(name, type));
      case PropertyType::kBoolean: {
        const size_t at = offset_;
        const char byte = Take(1, name, type)[0];
        if (byte != 0 && byte != 1) {
          Fail(at, "the Boolean value of '" + std::string(name) + "' is byte " + Hex(byte) + ", not 00 or 01");
        }
        return byte == 1;
      }
      case PropertyType::kColor: {
        const std::string_view bytes = Take(3, name, type);
        return Color{static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(bytes[2])};
      }
      case PropertyType::kString: {
        const size_t length_at = offset_;
        const uint32_t length = TakeUInt32(name, type);
        if (length > Remaining()) {
          Fail(length_at, "the String value of '" + std::string(name) + "' declares " + std::to_string(length) +
                              " bytes but only " + std::to_string(Remaining()) + " remain in the record");
        }
        return std::string(Take(length, name, type));
      }
    }
    Fail(offset_, "property '" + std::string(name) + "' has an undefined declared type");
  }

 private:
  static std::string Hex(char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
  }

  std::string_view Take(size_t count, std::string_view name, PropertyType type) {
    if (count > Remaining()) {
      Fail(offset_, "the record ends inside the " + std::string(TypeName(type)) + " value of '" + std::string(name) +
                        "': " + std::to_string(count) + " bytes needed, " + std::to_string(Remaining()) + " remain");
    }
    const std::string_view bytes = record_.substr(offset_, count);
    offset_ += count;
    return bytes;
  }

  uint32_t TakeUInt32(std::string_view name, PropertyType type) {
    const std::string_view bytes = Take(4, name, type);
    uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
  }

  std::string_view record_;
  size_t offset_ = 0;
};

void AppendUInt32(std::string& record, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    record.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

void ReadPropertyRecord(std::string_view record,
                        const std::function<std::optional<PropertyType>(std::string_view name)>& type_of,
                        const std::function<void(std::string_view name, const PropertyValue& value)>& apply) {
  RecordCursor cursor(record);
  while (!cursor.AtEnd()) {
    const size_t entry_at = cursor.Offset();
    const std::string_view name = cursor.TakeName();
    // Without the declared type the value's width is unknown, so nothing after
    // this entry can be found either: reading stops here.
    const std::optional<PropertyType> type = type_of(name);
    if (!type) Fail(entry_at, "unknown property name '" + std::string(name) + "'");
    const PropertyValue value = cursor.TakeValue(name, *type);
    apply(name, value);
  }
}

void AppendPropertyEntry(std::string& record, std::string_view name, const PropertyValue& value) {
  if (name.empty()) throw RuntimeException("A property record entry needs a name");
  for (char c : name) {
    if (!IsNameByte(c)) {
      throw RuntimeException("Property name '" + std::string(name) +
                             "' may hold only ASCII letters, digits and underscores");
    }
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text && text->size() > std::numeric_limits<uint32_t>::max()) {
    throw RuntimeException("The String value of '" + std::string(name) + "' is too long for a property record");
  }
  record.append(name);
  record.push_back(' ');
  std::visit(
      [&record](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int32_t>) {
          AppendUInt32(record, static_cast<uint32_t>(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          record.push_back(v ? '\x01' : '\x00');
        } else if constexpr (std::is_same_v<T, Color>) {
          record.push_back(static_cast<char>(v.red));
          record.push_back(static_cast<char>(v.green));
          record.push_back(static_cast<char>(v.blue));
        } else {
          AppendUInt32(record, static_cast<uint32_t>(v.size()));
          record.append(v);
        }
      },
      value);
}

}  // namespace fw
