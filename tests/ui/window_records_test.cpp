/*
 * Checks the property records of a settings window and its controls, byte for byte and entry by
 * entry. The records are decoded through fw::ReadPropertyRecord. A type lookup built from each
 * class's declared names, with letter case ignored or respected, tells the reader each value's
 * type. Decode also keeps each value's raw bytes by tracking offsets itself, so tests can check
 * the layout as well as the values. A parameterised suite checks size, entry count, ending and
 * letter case for every record. SHA-256 digests pin each record's bytes, and further tests check
 * chosen values, texts and control placement.
 */
#include "ui/window_records.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/exceptions.h"
#include "framework/property_record.h"

namespace ui {
namespace {

using namespace std::string_literals;
using fw::PropertyType;
using fw::PropertyValue;

// The declared types of the properties the records set, spelled as the
// classes declare them.
const std::vector<std::string_view> kInt32Names = {
    "Placement", "Width",         "Height",    "MinWidth",  "MinHeight", "MaxWidth",    "MaxHeight",
    "Frame",     "MacProcId",     "Alignment", "LimitText", "TextAlign", "ButtonStyle", "Renderer",
    "TabIndex",  "TabPanelIndex", "Left",      "Top",       "Index"};
const std::vector<std::string_view> kBooleanNames = {
    "Composite",      "HasBackColor",   "Visible",          "FullScreen",
    "MenuBarVisible", "CloseButton",    "Resizeable",       "LiveResize",
    "MaximizeButton", "MinimizeButton", "FullScreenButton", "AutomaticallyCheckSpelling",
    "AcceptTabs",     "ReadOnly",       "Underline",        "Italic",
    "Bold",           "AutoDeactivate", "Enabled",          "UseFocusRing",
    "Password",       "Border",         "TabStop",          "LockLeft",
    "LockTop",        "LockRight",      "LockBottom",       "Transparent",
    "Selectable",     "MultiLine",      "Cancel",           "Default"};
const std::vector<std::string_view> kColorNames = {"BackColor", "TextColor"};
const std::vector<std::string_view> kStringNames = {"Title",     "Caption",    "Text",     "Mask",
                                                    "CueText",   "Format",     "TextFont", "HelpTag",
                                                    "DataField", "DataSource", "Name",     "InitialParent"};

// Which names each class declares, its ancestors included.
enum class ObjectClass { kWindow, kTextField, kLabel, kPushButton, kImageWell, kHTMLViewer };

// Builds the list a record's names are matched against. A window has its own 22 names, and every
// control gets the 18 shared base names plus those of its own class. A record may write fewer
// names than its class declares: a text field declares 38 but its records carry 37.
std::vector<std::string_view> DeclaredNames(ObjectClass object_class) {
  if (object_class == ObjectClass::kWindow) {
    return {"Placement",      "Width",          "Height",           "MinWidth",     "MinHeight",  "MaxWidth",
            "MaxHeight",      "Frame",          "Composite",        "HasBackColor", "BackColor",  "Title",
            "Visible",        "FullScreen",     "MenuBarVisible",   "CloseButton",  "Resizeable", "LiveResize",
            "MaximizeButton", "MinimizeButton", "FullScreenButton", "MacProcId"};
  }
  // Control and RectControl, the bases of every control here.
  std::vector<std::string_view> names = {"Index",          "Name",     "TabPanelIndex", "Left",    "Top",
                                         "Width",          "Height",   "LockLeft",      "LockTop", "LockRight",
                                         "LockBottom",     "TabIndex", "TabStop",       "Visible", "Enabled",
                                         "AutoDeactivate", "HelpTag",  "InitialParent"};
  std::vector<std::string_view> own;
  switch (object_class) {
    case ObjectClass::kTextField:
      own = {"AcceptTabs", "Alignment",   "AutomaticallyCheckSpelling",
             "BackColor",  "Bold",        "Border",
             "CueText",    "DataField",   "DataSource",
             "Format",     "Italic",      "LimitText",
             "Mask",       "Password",    "ReadOnly",
             "Text",       "TextColor",   "TextFont",
             "Underline",  "UseFocusRing"};
      break;
    case ObjectClass::kLabel:
      own = {"Bold", "DataField", "DataSource", "Italic",   "MultiLine",   "Selectable",
             "Text", "TextAlign", "TextColor",  "TextFont", "Transparent", "Underline"};
      break;
    case ObjectClass::kPushButton:
      own = {"Bold", "ButtonStyle", "Cancel", "Caption", "Default", "Italic", "TextFont", "Underline"};
      break;
    case ObjectClass::kHTMLViewer:
      own = {"Renderer"};
      break;
    case ObjectClass::kImageWell:
    // kWindow has already returned above, so it falls through to an empty own list here.
    case ObjectClass::kWindow:
      break;
  }
  // Base names come first, so the declared order is the base names followed by the class's own.
  names.insert(names.end(), own.begin(), own.end());
  return names;
}

enum class LetterCase { kIgnored, kRespected };

// The four-iterator std::equal returns false when the lengths differ, so a prefix never matches.
// Each char is cast to unsigned char before std::tolower because passing a negative char is
// undefined.
bool SameName(std::string_view a, std::string_view b, LetterCase letter_case) {
  if (letter_case == LetterCase::kRespected) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return lower(x) == lower(y);
  });
}

// The setter's view of a class: a name resolves only to a property the class
// declares, and the declared property fixes the value's width.
std::function<std::optional<PropertyType>(std::string_view)> TypeLookup(ObjectClass object_class,
                                                                        LetterCase letter_case) {
  // The declared names are captured by value, so the returned lookup outlives this call.
  return [names = DeclaredNames(object_class), letter_case](std::string_view written) -> std::optional<PropertyType> {
    const auto declared = std::find_if(names.begin(), names.end(),
                                       [&](std::string_view name) { return SameName(name, written, letter_case); });
    if (declared == names.end()) return std::nullopt;
    // The type lists are searched with the declared spelling, not the written one. A name written
    // "MacProcID" against a declared "MacProcId" therefore still gets the int32 type when case is
    // ignored.
    const auto in = [&](const std::vector<std::string_view>& list) {
      return std::find(list.begin(), list.end(), *declared) != list.end();
    };
    // The lists are tried in the order int32, boolean, color, string. A declared name in none of
    // them resolves to nothing, just as an undeclared name does.
    if (in(kInt32Names)) return PropertyType::kInt32;
    if (in(kBooleanNames)) return PropertyType::kBoolean;
    if (in(kColorNames)) return PropertyType::kColor;
    if (in(kStringNames)) return PropertyType::kString;
    return std::nullopt;
  };
}

// One decoded entry, with its name spelled as the record writes it, which can differ in case from
// the declaration.
struct DecodedEntry {
  std::string name;
  PropertyValue value;
  std::string raw_value;  // the value's bytes exactly as they stand in the record
};

// Gives the bytes a value takes in the record. A string takes a 4-byte length plus its text, so
// the 29-character title takes 33 bytes and an empty text takes 4.
size_t EncodedWidth(const PropertyValue& value) {
  if (std::holds_alternative<int32_t>(value)) return 4;
  if (std::holds_alternative<bool>(value)) return 1;
  if (std::holds_alternative<fw::Color>(value)) return 3;
  return 4 + std::get<std::string>(value).size();
}

std::vector<DecodedEntry> Decode(const std::string& record, ObjectClass object_class) {
  std::vector<DecodedEntry> entries;
  size_t offset = 0;
  // The running offset only matches the record if entries reach the callback in stored order. Each
  // entry must be laid out as its name, one separator byte, then the value.
  fw::ReadPropertyRecord(record, TypeLookup(object_class, LetterCase::kIgnored),
                         [&](std::string_view name, const PropertyValue& value) {
                           // For example, "Placement " plus four value bytes: the name is 9 bytes,
                           // so the value starts at 10 and the next entry starts at 14.
                           const size_t value_at = offset + name.size() + 1;
                           const size_t width = EncodedWidth(value);
                           // The raw bytes are kept so tests can check layout, such as length
                           // prefixes and byte order, that the decoded value alone does not show.
                           entries.push_back({std::string(name), value, record.substr(value_at, width)});
                           offset = value_at + width;
                         });
  return entries;
}

const DecodedEntry& Entry(const std::vector<DecodedEntry>& entries, std::string_view name) {
  const auto found =
      std::find_if(entries.begin(), entries.end(), [name](const DecodedEntry& e) { return e.name == name; });
  // Throwing instead of returning end lets a test fail with the missing name, not crash on a bad
  // dereference.
  if (found == entries.end()) throw std::out_of_range("no entry " + std::string(name));
  return *found;
}

int32_t IntOf(const std::vector<DecodedEntry>& entries, std::string_view name) {
  return std::get<int32_t>(Entry(entries, name).value);
}

bool BoolOf(const std::vector<DecodedEntry>& entries, std::string_view name) {
  return std::get<bool>(Entry(entries, name).value);
}

struct RecordCase {
  const char* object;
  const std::string& (*record)();
  ObjectClass object_class;
  // Expected number of decoded entries; Decode must read the record to its end to reach it.
  size_t entries;
  size_t bytes;
  std::string last_entry;  // the bytes the record ends with
  // The one name the record writes in another letter case than its class declares.
  const char* case_differs;
};

// The "s" suffix is needed on each ending: the endings hold NUL bytes, which a plain C string
// would cut off.
const RecordCase kRecords[] = {
    {"WndMain", WindowRecord, ObjectClass::kWindow, 22, 314, "MacProcID \x00\x00\x00\x00"s, "MacProcID"},
    {"TxtMaxWidth", TxtMaxWidthRecord, ObjectClass::kTextField, 37, 450,
     "Name \x00\x00\x00\x0B"
     "TxtMaxWidth"s,
     nullptr},
    {"LblMaxWidth", LblMaxWidthRecord, ObjectClass::kLabel, 30, 374, "TabStop \x01"s, "Multiline"},
    {"TxtMaxHeight", TxtMaxHeightRecord, ObjectClass::kTextField, 37, 451,
     "Name \x00\x00\x00\x0C"
     "TxtMaxHeight"s,
     nullptr},
    {"LblMaxHeight", LblMaxHeightRecord, ObjectClass::kLabel, 30, 376, "TabStop \x01"s, "Multiline"},
    {"LblMaxHeight1", LblMaxHeight1Record, ObjectClass::kLabel, 30, 375, "TabStop \x01"s, "Multiline"},
    {"TxtMaxSize", TxtMaxSizeRecord, ObjectClass::kTextField, 37, 449,
     "Name \x00\x00\x00\x0A"
     "TxtMaxSize"s,
     nullptr},
    {"BtnOK", BtnOKRecord, ObjectClass::kPushButton, 26, 299,
     "Name \x00\x00\x00\x05"
     "BtnOK"s,
     nullptr},
    {"ImageWell1", ImageWell1Record, ObjectClass::kImageWell, 18, 213,
     "Name \x00\x00\x00\x0A"
     "ImageWell1"s,
     nullptr},
    {"BtnDefaults", BtnDefaultsRecord, ObjectClass::kPushButton, 26, 389,
     "Name \x00\x00\x00\x0B"
     "BtnDefaults"s,
     nullptr},
    {"BtnCancel", BtnCancelRecord, ObjectClass::kPushButton, 26, 432,
     "Name \x00\x00\x00\x09"
     "BtnCancel"s,
     nullptr},
    {"AboutHTMLViewer", AboutHTMLViewerRecord, ObjectClass::kHTMLViewer, 18, 213,
     "Name \x00\x00\x00\x0F"
     "AboutHTMLViewer"s,
     nullptr},
    {"TxtAbout", TxtAboutRecord, ObjectClass::kLabel, 30, 356, "TabStop \x01"s, "Multiline"},
};

// GoogleTest calls this to print a parameter, so a failure shows the object's name instead of the
// struct's bytes.
void PrintTo(const RecordCase& test, std::ostream* out) { *out << test.object; }

class WindowRecordsTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(WindowRecordsTest, ReadsToItsEndWithTheDocumentedSize) {
  const RecordCase& c = GetParam();
  const std::string& record = c.record();

  EXPECT_EQ(record.size(), c.bytes);
  EXPECT_EQ(Decode(record, c.object_class).size(), c.entries);
  // The expected ending checks that the last entry, and with it the whole record, was read with
  // the right widths.
  EXPECT_TRUE(record.ends_with(c.last_entry));
}

TEST_P(WindowRecordsTest, LetterCaseMustBeIgnoredToReadIt) {
  const RecordCase& c = GetParam();
  const auto read_respecting_case = [&c] {
    // With case respected, a name written in a different case finds no declared property. The test
    // then expects ReadPropertyRecord to throw a RuntimeException whose message contains that
    // name.
    fw::ReadPropertyRecord(c.record(), TypeLookup(c.object_class, LetterCase::kRespected),
                           [](std::string_view, const PropertyValue&) {});
  };
  if (c.case_differs == nullptr) {
    EXPECT_NO_THROW(read_respecting_case());
    return;
  }
  try {
    read_respecting_case();
    ADD_FAILURE() << "a case-sensitive lookup read the whole record";
  } catch (const fw::RuntimeException& e) {
    EXPECT_NE(e.Message().find(c.case_differs), std::string::npos) << e.Message();
  }
}

// Each instance is named after its object. GoogleTest needs these names unique and made of
// letters, digits or underscores, which every object name in the table is.
INSTANTIATE_TEST_SUITE_P(All, WindowRecordsTest, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.object);
                         });

// Every byte of the thirteen records, pinned by its SHA-256. Two entries
// swapped read back to the same values, so only the bytes show it. The
// digests are those of the records written out from the documented entry
// tables by hand, apart from the encoder.
struct PinnedRecord {
  const char* object;
  const std::string& (*record)();
  const char* sha256;
};

// Must list the same thirteen records as kRecords. A changed record changes its digest, and the
// failure then prints its bytes through Printable.
const PinnedRecord kPinnedRecords[] = {
    {"WndMain", WindowRecord, "962016a526f2787ce88259cf81fba311fa7aecb5c15388ff7012db067316d236"},
    {"TxtMaxWidth", TxtMaxWidthRecord, "fc9720c225ba67939a80b2e52d0d6c33c350902fc5022abdd3c829bfd33e7b33"},
    {"LblMaxWidth", LblMaxWidthRecord, "69c13a96b3bc3f72a176a4f155d157fdbf85c2b52f269dd2b2c928dda5410b74"},
    {"TxtMaxHeight", TxtMaxHeightRecord, "b93971e1308b766a15fffa030575a6ac7a6e64d995e2466079dbaa4891e40fee"},
    {"LblMaxHeight", LblMaxHeightRecord, "739b8fde92cb8718e46508a172504f0b13224715ac1761381638bedce5fc71e3"},
    {"LblMaxHeight1", LblMaxHeight1Record, "912602eec5ade963e1f5734fff6f9c3bbf8b721858993b614d9ec660be7587df"},
    {"TxtMaxSize", TxtMaxSizeRecord, "995b937e3ed3784b5c4b233d5ea92849b741bb16f2e1341db0a6d2f1a3bce578"},
    {"BtnOK", BtnOKRecord, "8d0ee5fc8a1223b23fe23767ef3248826efb87fa3dbc6f57d6b07673e56ad2b3"},
    {"ImageWell1", ImageWell1Record, "fe23062121a2cd172cc2184dd8d3cedec012175bfd75a9f28a03a78bdcc5c4fe"},
    {"BtnDefaults", BtnDefaultsRecord, "36c2a88b614402f8442129d7b5a509840134093313ac74c81b3517f6b33854bd"},
    {"BtnCancel", BtnCancelRecord, "a361bc7c5b83fbc23db29bd885401600639d54970d5e0eabff060bec050c7ef6"},
    {"AboutHTMLViewer", AboutHTMLViewerRecord, "b28859345cdeda4ee683ed8fe7c8ba637c81c80c6a6b2018daff762b1c00a848"},
    {"TxtAbout", TxtAboutRecord, "babe5570acbad6620dcb50c94a35a80e7d71136836e7eb33054f433fea4ed370"},
};

std::string Sha256(const std::string& bytes) {
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // toHex yields lowercase hex digits, matching the spelling of the pinned digests.
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

// The record with every byte outside printable ASCII as \xNN, for reading a
// failure.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Four characters for "\xNN" plus the terminating NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

TEST(RecordBytesTest, EveryRecordHoldsTheDocumentedBytes) {
  for (const PinnedRecord& pinned : kPinnedRecords) {
    const std::string& record = pinned.record();
    EXPECT_EQ(Sha256(record), pinned.sha256) << pinned.object << ": " << Printable(record);
  }
}

TEST(WindowRecordTest, HoldsTheQuotedBytes) {
  const std::string& record = WindowRecord();
  // The "s" suffix keeps the embedded NULs; without it the expected text would end at the first
  // zero byte.
  EXPECT_TRUE(
      record.starts_with("Placement \x00\x00\x00\x00"
                         "Width \x00\x00\x02\x8E"s));
  // The first NUL falls right after "Placement ", which shows the separator is a single non-NUL
  // byte and the name holds no NUL.
  EXPECT_EQ(record.find('\0'), 10u);

  const auto entries = Decode(record, ObjectClass::kWindow);
  const std::string title = "QVZ Image Resizer Preferences";
  ASSERT_EQ(title.size(), 29u);
  // The 4-byte length comes first, most significant byte first, so 29 is written as three zero
  // bytes and 0x1D.
  EXPECT_EQ(Entry(entries, "Title").raw_value, "\x00\x00\x00\x1D"s + title);
  // MaxWidth decodes to 32000 in the next test, so these raw bytes pin the int32 byte order as
  // most significant first.
  EXPECT_EQ(Entry(entries, "MaxWidth").raw_value, "\x00\x00\x7D\x00"s);
}

TEST(WindowRecordTest, MakesAHiddenResizableWindowWithOnlyACloseButton) {
  const auto entries = Decode(WindowRecord(), ObjectClass::kWindow);
  EXPECT_EQ(IntOf(entries, "Width"), 654);
  EXPECT_EQ(IntOf(entries, "Height"), 328);
  EXPECT_EQ(IntOf(entries, "MinWidth"), 64);
  EXPECT_EQ(IntOf(entries, "MinHeight"), 64);
  EXPECT_EQ(IntOf(entries, "MaxWidth"), 32000);
  EXPECT_EQ(IntOf(entries, "MaxHeight"), 32000);
  EXPECT_FALSE(BoolOf(entries, "Visible"));
  EXPECT_TRUE(BoolOf(entries, "Resizeable"));
  EXPECT_TRUE(BoolOf(entries, "CloseButton"));
  EXPECT_FALSE(BoolOf(entries, "MinimizeButton"));
  EXPECT_FALSE(BoolOf(entries, "MaximizeButton"));
  EXPECT_FALSE(BoolOf(entries, "FullScreenButton"));
}

// The decoded record of the object of that name in the table above.
std::vector<DecodedEntry> DecodedRecordOf(std::string_view object) {
  // c.object is compared as a string_view, so the match is by content, not by pointer.
  const auto found = std::find_if(std::begin(kRecords), std::end(kRecords),
                                  [object](const RecordCase& c) { return c.object == object; });
  if (found == std::end(kRecords)) throw std::out_of_range("no record of " + std::string(object));
  // The record is decoded afresh on each call, so callers that look up many entries should decode
  // it once.
  return Decode(found->record(), found->object_class);
}

TEST(ControlRecordsTest, EmptyTextsAreFourZeroBytes) {
  for (const char* object : {"TxtMaxWidth", "TxtMaxHeight", "TxtMaxSize", "TxtAbout"}) {
    // An empty string is stored as its length alone, four zero bytes with no text bytes after
    // them.
    EXPECT_EQ(Entry(DecodedRecordOf(object), "Text").raw_value, "\x00\x00\x00\x00"s) << object;
  }
}

TEST(ControlRecordsTest, CancelHelpTagIsLengthThenText) {
  const std::string help =
      "Click this button to leave your previous settings unchanged. Any modifications you've "
      "made to the information will be ignored";
  ASSERT_EQ(help.size(), 125u);
  // The length prefix 0x7D is the asserted 125 characters of the text.
  EXPECT_EQ(Entry(DecodedRecordOf("BtnCancel"), "HelpTag").raw_value, "\x00\x00\x00\x7D"s + help);
}

TEST(ControlRecordsTest, AboutLabelStartsWithItsTabPanelIndex) {
  const auto entries = DecodedRecordOf("TxtAbout");
  ASSERT_GE(entries.size(), 2u);
  // Decode keeps the record's order, so entries[0] is the first entry the record stores.
  EXPECT_EQ(entries[0].name, "TabPanelIndex");
  EXPECT_EQ(entries[1].name, "InitialParent");
}

// What a person sees of the controls, how the texts are aligned and how the
// fields limit their input.
TEST(ControlRecordsTest, SetsTheVisibleTextsAndInputLimits) {
  // PropertyValue equality also compares which alternative is held. The values are therefore
  // written with int32_t{} and the "s" suffix, to hold the same alternative the decoder yields.
  struct Setting {
    const char* object;
    const char* entry;
    PropertyValue value;
  };
  const Setting kSettings[] = {
      {"LblMaxWidth", "Text", "Max Width (px):"s},
      {"LblMaxHeight", "Text", "Max Height (px):"s},
      {"LblMaxHeight1", "Text", "Max Size (KB):"s},
      {"TxtAbout", "Multiline", true},
      {"LblMaxWidth", "TextAlign", int32_t{2}},
      {"LblMaxHeight", "TextAlign", int32_t{2}},
      {"LblMaxHeight1", "TextAlign", int32_t{2}},
      {"TxtAbout", "TextAlign", int32_t{0}},
      {"TxtMaxWidth", "Alignment", int32_t{3}},
      {"TxtMaxHeight", "Alignment", int32_t{3}},
      {"TxtMaxSize", "Alignment", int32_t{3}},
      {"TxtMaxWidth", "Mask", "####"s},
      {"TxtMaxHeight", "Mask", "####"s},
      {"TxtMaxSize", "Mask", "####"s},
      {"TxtMaxWidth", "LimitText", int32_t{4}},
      {"TxtMaxHeight", "LimitText", int32_t{4}},
      {"TxtMaxSize", "LimitText", int32_t{4}},
      {"BtnOK", "Caption", "OK"s},
      {"BtnOK", "Default", true},
      {"BtnDefaults", "Caption", "Defaults"s},
      {"BtnDefaults", "HelpTag", "Click this button to reset everything to the original values ('factory reset')"s},
      {"BtnCancel", "Caption", "Cancel"s},
      {"BtnCancel", "Cancel", true},
      {"BtnCancel", "Default", false},
  };
  for (const Setting& s : kSettings) {
    EXPECT_EQ(Entry(DecodedRecordOf(s.object), s.entry).value, s.value) << s.object << "." << s.entry;
  }
}

TEST(ControlRecordsTest, ArrangeTheControlsInCreationOrder) {
  struct Placement {
    const char* object;
    int32_t left, top, width, height;
    bool lock_left, lock_top, lock_right, lock_bottom;
  };
  // Short names so each row of the table below fits on one line.
  constexpr bool T = true;
  constexpr bool F = false;
  const Placement kCreationOrder[] = {
      // object           left  top  width height  locked to: left top right bottom
      {"TxtMaxWidth", 580, 27, 54, 22, F, T, T, F},      {"LblMaxWidth", 444, 27, 124, 20, F, T, T, F},
      {"TxtMaxHeight", 580, 61, 54, 22, F, T, T, F},     {"LblMaxHeight", 444, 61, 124, 20, F, T, T, F},
      {"LblMaxHeight1", 444, 95, 124, 21, F, T, T, F},   {"TxtMaxSize", 580, 94, 54, 22, F, T, T, F},
      {"BtnOK", 554, 288, 80, 20, F, F, T, T},           {"ImageWell1", 7, 14, 119, 119, T, T, F, F},
      {"BtnDefaults", 7, 288, 80, 20, T, F, F, T},       {"BtnCancel", 464, 288, 80, 20, F, F, T, T},
      {"AboutHTMLViewer", 7, 135, 627, 141, T, T, T, T}, {"TxtAbout", 138, 27, 314, 95, T, T, T, F},
  };
  // Tab indexes count up from 0 in table order. Reordering the rows breaks the test unless the
  // records' TabIndex values change with them.
  int32_t tab_index = 0;
  for (const Placement& p : kCreationOrder) {
    SCOPED_TRACE(p.object);
    const auto entries = DecodedRecordOf(p.object);
    EXPECT_EQ(std::get<std::string>(Entry(entries, "Name").value), p.object);
    EXPECT_EQ(IntOf(entries, "TabIndex"), tab_index++);
    EXPECT_EQ(IntOf(entries, "TabPanelIndex"), 0);
    // Index is compared as raw bytes, and every control is expected to hold these same four.
    EXPECT_EQ(Entry(entries, "Index").raw_value, "\x80\x00\x00\x00"s);
    EXPECT_EQ(IntOf(entries, "Left"), p.left);
    EXPECT_EQ(IntOf(entries, "Top"), p.top);
    EXPECT_EQ(IntOf(entries, "Width"), p.width);
    EXPECT_EQ(IntOf(entries, "Height"), p.height);
    EXPECT_EQ(BoolOf(entries, "LockLeft"), p.lock_left);
    EXPECT_EQ(BoolOf(entries, "LockTop"), p.lock_top);
    EXPECT_EQ(BoolOf(entries, "LockRight"), p.lock_right);
    EXPECT_EQ(BoolOf(entries, "LockBottom"), p.lock_bottom);
  }
}

}  // namespace
}  // namespace ui
