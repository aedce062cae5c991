/*
 * Tests the reader and writer of property records. A record is a run of entries, each a name, one
 * space, then a value. ReadPropertyRecord asks a type callback for each name's declared type,
 * decodes the value by that type, and hands each entry to an apply callback in record order. The
 * byte tests show Int32 as four big-endian bytes, Boolean as one byte, Color as three bytes, and
 * String as a four-byte big-endian length followed by that many bytes. AppendPropertyEntry writes
 * the same format, so the round-trip test ties the writer to the reader. A malformed record raises
 * RuntimeException only after every entry that was complete before the fault has been applied.
 */
#include "framework/property_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/exceptions.h"

namespace fw {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::pair<std::string, PropertyValue>>;

// A small declared-type table; its spelling differs from the records' in
// letter case on purpose, as the records do.
std::optional<PropertyType> TypeOf(std::string_view name) {
  // The std::less<> comparator lets find take a string_view without building a std::string.
  static const std::map<std::string, PropertyType, std::less<>> kTypes = {
      {"Left", PropertyType::kInt32},   {"Index", PropertyType::kInt32},     {"Visible", PropertyType::kBoolean},
      {"Bold", PropertyType::kBoolean}, {"TextColor", PropertyType::kColor}, {"Name", PropertyType::kString},
      {"Text", PropertyType::kString},
  };
  const auto found = kTypes.find(name);
  // Returning nullopt for a name not in the table is what the "unknown name" case below depends
  // on.
  if (found == kTypes.end()) return std::nullopt;
  return found->second;
}

// Reads `bytes` from a heap block of exactly their size, so that a read past
// the end is caught by AddressSanitizer when the tests are built with it.
Entries Read(const std::string& bytes) {
  // The block is left uninitialised and then filled by the copy, so every byte the reader sees
  // comes from `bytes`.
  const auto exact = std::make_unique_for_overwrite<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  Entries entries;
  ReadPropertyRecord(std::string_view(exact.get(), bytes.size()), TypeOf,
                     [&entries](std::string_view name, const PropertyValue& value) {
                       entries.emplace_back(std::string(name), value);
                     });
  return entries;
}

TEST(PropertyRecordTest, DecodesEveryValueTypeInRecordOrder) {
  // The Int32 bytes are two's complement: FF FF FF F9 is -7 and 80 00 00 00 is INT32_MIN. The
  // literal is split after \x05 so that the following "a" is not read as part of the hex escape.
  // The s suffix keeps the embedded zero byte, so the length 5 covers "a\0b c".
  const std::string record =
      "Left \xFF\xFF\xFF\xF9"s   // -7
      "Index \x80\x00\x00\x00"s  // the lowest Int32
      "Visible \x01"s
      "Bold \x00"s
      "TextColor \x12\x34\xAB"s
      "Name \x00\x00\x00\x05"
      "a\0b c"s  // a zero byte and a space inside the text
      "Text \x00\x00\x00\x00"s;

  const Entries entries = Read(record);

  const Entries expected = {
      {"Left", int32_t{-7}}, {"Index", std::numeric_limits<int32_t>::min()}, {"Visible", true},
      {"Bold", false},       {"TextColor", Color{0x12, 0x34, 0xAB}},         {"Name", "a\0b c"s},
      {"Text", ""s},
  };
  EXPECT_EQ(entries, expected);
}

// These names are not in TypeOf's table, so a local callback supplies their types. The same list
// is expected from both callbacks, so every name must be passed unchanged and in record order.
TEST(PropertyRecordTest, PassesNamesAsTheRecordWritesThem) {
  std::vector<std::string> asked;
  std::vector<std::string> applied;
  ReadPropertyRecord(
      "MultiLine \x01"
      "MacProcID \x00\x00\x00\x2A"s,
      [&asked](std::string_view name) -> std::optional<PropertyType> {
        asked.emplace_back(name);
        return name == "MultiLine" ? PropertyType::kBoolean : PropertyType::kInt32;
      },
      [&applied](std::string_view name, const PropertyValue&) { applied.emplace_back(name); });

  const std::vector<std::string> expected = {"MultiLine", "MacProcID"};
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(applied, expected);
}

TEST(PropertyRecordTest, EmptyRecordHasNoEntries) { EXPECT_TRUE(Read("").empty()); }

struct MalformedCase {
  const char* what;
  std::string record;
  // Words the message must hold: where and what went wrong.
  std::vector<std::string> message_parts;
  // Entries that are complete before the fault reach `apply` first.
  size_t entries_before_fault;
};

void PrintTo(const MalformedCase& test, std::ostream* out) { *out << test.what; }

class MalformedRecordTest : public ::testing::TestWithParam<MalformedCase> {};

// For example, "Bold \x01Vis" applies Bold from bytes 0 to 5, then fails at offset 6 because "Vis"
// has no space after it.
TEST_P(MalformedRecordTest, RaisesNamingOffsetAndProblem) {
  const MalformedCase& c = GetParam();
  size_t applied = 0;
  try {
    const auto exact = std::make_unique_for_overwrite<char[]>(c.record.size());
    std::copy(c.record.begin(), c.record.end(), exact.get());
    ReadPropertyRecord(std::string_view(exact.get(), c.record.size()), TypeOf,
                       [&applied](std::string_view, const PropertyValue&) { ++applied; });
    // FAIL returns from the test, so a record that reads without error never reaches the count
    // check.
    FAIL() << "no exception for " << c.what;
  } catch (const RuntimeException& e) {
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(e.Message().find(part), std::string::npos)
          << c.what << ": \"" << e.Message() << "\" lacks \"" << part << "\"";
    }
  }
  // This is checked after the catch, so it also confirms that a fault does not undo entries
  // already applied.
  EXPECT_EQ(applied, c.entries_before_fault) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecordTest,
    ::testing::Values(MalformedCase{"inside a name", "Bold \x01Vis"s, {"offset 6", "Vis", "name"}, 1},
                      MalformedCase{"before the space", "Visible"s, {"offset 0", "Visible"}, 0},
                      MalformedCase{"no space after the name", "Visible\x01"s, {"offset 7", "space"}, 0},
                      MalformedCase{"no name", "\x01Visible \x01"s, {"offset 0", "name"}, 0},
                      MalformedCase{"inside an Int32", "Left \x00\x00\x02"s, {"offset 5", "Int32", "Left"}, 0},
                      MalformedCase{"before a Boolean", "Bold \x01Visible "s, {"offset 14", "Boolean"}, 1},
                      MalformedCase{"inside a Color", "TextColor \xFF\xFF"s, {"offset 10", "Color"}, 0},
                      MalformedCase{"inside a String length", "Name \x00\x00"s, {"offset 5", "String"}, 0},
                      MalformedCase{"String length past the end",
                                    "Name \x00\x00\x00\x05"
                                    "abcd"s,
                                    {"offset 5", "Name", "5"},
                                    0},
                      MalformedCase{"String length near 2^32",
                                    "Name \xFF\xFF\xFF\xFF"
                                    "ab"s,
                                    {"offset 5", "4294967295"},
                                    0},
                      MalformedCase{"unknown name",
                                    "Bold \x00"
                                    "Colour \x01"s,
                                    {"offset 6", "Colour", "unknown"},
                                    1},
                      MalformedCase{"Boolean byte 02", "Visible \x02"s, {"offset 8", "Boolean", "02"}, 0},
                      MalformedCase{"Boolean byte FF", "Bold \x01Visible \xFF"s, {"offset 14", "FF"}, 1}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
      // Each `what` is turned into a parameter name by replacing every character that is not a
      // letter or digit with an underscore. The `what` strings differ after this mapping, so each
      // case gets its own name.
      std::string name;
      for (char c : std::string(info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// Covers both Int32 extremes, a String holding a zero byte, and an empty String.
TEST(PropertyRecordTest, AppendedEntriesReadBack) {
  const Entries entries = {
      {"Left", int32_t{654}},
      {"Index", std::numeric_limits<int32_t>::min()},
      {"Top", std::numeric_limits<int32_t>::max()},
      {"Visible", false},
      {"Bold", true},
      {"TextColor", Color{0xFF, 0x00, 0x80}},
      {"Text", "zero \0 byte"s},
      {"Name", ""s},
  };
  std::string record;
  for (const auto& [name, value] : entries) AppendPropertyEntry(record, name, value);

  Entries read;
  ReadPropertyRecord(
      record, [](std::string_view name) { return name == "Top" ? PropertyType::kInt32 : *TypeOf(name); },
      [&read](std::string_view name, const PropertyValue& value) { read.emplace_back(std::string(name), value); });
  EXPECT_EQ(read, entries);
}

TEST(PropertyRecordTest, AppendWritesTheDocumentedBytes) {
  std::string record;
  AppendPropertyEntry(record, "Width", int32_t{654});
  AppendPropertyEntry(record, "Index", std::numeric_limits<int32_t>::min());
  AppendPropertyEntry(record, "Visible", true);
  AppendPropertyEntry(record, "BackColor", Color{0xFF, 0xFE, 0xFD});
  AppendPropertyEntry(record, "Title", "OK"s);
  // 654 is 0x28E, giving bytes 00 00 02 8E, and "OK" carries the length 2.
  EXPECT_EQ(record,
            "Width \x00\x00\x02\x8E"
            "Index \x80\x00\x00\x00"
            "Visible \x01"
            "BackColor \xFF\xFE\xFD"
            "Title \x00\x00\x00\x02OK"s);
}

TEST(PropertyRecordTest, AppendRefusesNamesTheReaderCannotRead) {
  // The names tested are empty, contain a space or a tab, or contain non-ASCII letters.
  for (const char* name : {"", "Two words", "Tab\tStop", "Grüße"}) {
    std::string record = "Bold \x01"s;
    EXPECT_THROW(AppendPropertyEntry(record, name, true), RuntimeException) << name;
    // A refused name must leave the earlier contents of the record untouched.
    EXPECT_EQ(record, "Bold \x01"s) << name;
  }
}

}  // namespace
}  // namespace fw
