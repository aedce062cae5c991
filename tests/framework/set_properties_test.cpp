#include "framework/set_properties.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/exceptions.h"
#include "framework/html_viewer.h"
#include "framework/image_well.h"
#include "framework/label.h"
#include "framework/property_record.h"
#include "framework/push_button.h"
#include "framework/text_field.h"
#include "tests/framework/window_fixture.h"

namespace fw {
namespace {

using testing::AddControl;
using testing::NativeOf;
using testing::OpenTestWindow;
using testing::TestWindow;

using Entries = std::vector<std::pair<std::string, PropertyValue>>;
using namespace std::string_literals;

constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::min();

std::string RecordOf(const Entries& entries) {
  std::string record;
  for (const auto& [name, value] : entries) AppendPropertyEntry(record, name, value);
  return record;
}

// The entries a control of every class carries, spelt as the records spell
// them, with values other than a new control's.
Entries RectControlEntries(const std::string& name) {
  return {{"Enabled", false},      {"AutoDeactivate", false}, {"HelpTag", "help"s},          {"Visible", false},
          {"TabStop", false},      {"TabIndex", int32_t{7}},  {"TabPanelIndex", int32_t{1}}, {"LockBottom", true},
          {"LockRight", true},     {"LockTop", false},        {"LockLeft", false},           {"Height", int32_t{119}},
          {"Width", int32_t{118}}, {"Top", int32_t{14}},      {"Left", int32_t{7}},          {"Index", kNoIndex},
          {"Name", name}};
}

Entries With(Entries own, const Entries& more) {
  own.insert(own.end(), more.begin(), more.end());
  return own;
}

struct ClassCase {
  const char* class_name;
  std::function<std::shared_ptr<Object>(TestWindow&)> make;
  Entries entries;
};

class DeclaredProperties : public ::testing::TestWithParam<ClassCase> {};

void PrintTo(const ClassCase& test, std::ostream* out) { *out << test.class_name; }

// A name that is not declared, or declared with another type, cannot be read
// past: the record fails or the values come back wrong.
TEST_P(DeclaredProperties, EveryNameTheRecordsUseIsDeclaredWithItsTypeAndReadsBack) {
  const ClassCase& test = GetParam();
  std::shared_ptr<Object> object;
  OpenTestWindow window([&](TestWindow& self) { object = test.make(self); });
  ASSERT_NE(object, nullptr);

  _SetProperties(object, RecordOf(test.entries));
  for (const auto& [name, value] : test.entries) {
    EXPECT_EQ(GetProperty(*object, name), value) << name;
  }
}

template <class T>
std::function<std::shared_ptr<Object>(TestWindow&)> MakeControl() {
  return [](TestWindow& self) {
    auto control = self.__New<T>();
    control->Constructor();
    self._AddControl("Control", control);
    return control;
  };
}

INSTANTIATE_TEST_SUITE_P(SetProperties, DeclaredProperties,
                         ::testing::Values(ClassCase{"Window",
                                                     [](TestWindow& self) { return self.shared_from_this(); },
                                                     {{"Placement", int32_t{2}},
                                                      {"Width", int32_t{654}},
                                                      {"Height", int32_t{328}},
                                                      {"MinWidth", int32_t{100}},
                                                      {"MinHeight", int32_t{80}},
                                                      {"MaxWidth", int32_t{32000}},
                                                      {"MaxHeight", int32_t{32000}},
                                                      {"Frame", int32_t{3}},
                                                      {"Composite", false},
                                                      {"HasBackColor", true},
                                                      {"BackColor", Color{1, 2, 3}},
                                                      {"Title", "Preferences"s},
                                                      {"Visible", false},
                                                      {"FullScreen", true},
                                                      {"MenuBarVisible", false},
                                                      {"CloseButton", false},
                                                      {"Resizeable", false},
                                                      {"LiveResize", true},
                                                      {"MaximizeButton", false},
                                                      {"MinimizeButton", false},
                                                      {"FullScreenButton", true},
                                                      {"MacProcID", int32_t{9}}}},
                                           ClassCase{"TextField", MakeControl<TextField>(),
                                                     With({{"DataField", "field"s},
                                                           {"DataSource", "source"s},
                                                           {"AutomaticallyCheckSpelling", true},
                                                           {"Alignment", int32_t{3}},
                                                           {"AcceptTabs", true},
                                                           {"LimitText", int32_t{4}},
                                                           {"ReadOnly", true},
                                                           {"Mask", "####"s},
                                                           {"Text", "12"s},
                                                           {"CueText", "cue"s},
                                                           {"Underline", true},
                                                           {"Italic", true},
                                                           {"Bold", true},
                                                           {"TextFont", "Serif"s},
                                                           {"Format", "format"s},
                                                           {"BackColor", Color{250, 251, 252}},
                                                           {"TextColor", Color{4, 5, 6}},
                                                           {"UseFocusRing", false},
                                                           {"Password", true},
                                                           {"Border", false}},
                                                          RectControlEntries("Field"))},
                                           ClassCase{"Label", MakeControl<Label>(),
                                                     With({{"InitialParent", "parent"s},
                                                           {"DataField", "field"s},
                                                           {"DataSource", "source"s},
                                                           {"Underline", true},
                                                           {"Italic", true},
                                                           {"Bold", true},
                                                           {"TextFont", "Serif"s},
                                                           {"Transparent", true},
                                                           {"Selectable", true},
                                                           {"Multiline", true},
                                                           {"TextColor", Color{4, 5, 6}},
                                                           {"TextAlign", int32_t{2}},
                                                           {"Text", "Width (px):"s}},
                                                          RectControlEntries("Caption"))},
                                           ClassCase{"PushButton", MakeControl<PushButton>(),
                                                     With({{"InitialParent", "parent"s},
                                                           {"Underline", true},
                                                           {"Italic", true},
                                                           {"Bold", true},
                                                           {"TextFont", "Serif"s},
                                                           {"ButtonStyle", int32_t{2}},
                                                           {"Cancel", true},
                                                           {"Default", true},
                                                           {"Caption", "Cancel"s}},
                                                          RectControlEntries("Button"))},
                                           ClassCase{"ImageWell", MakeControl<ImageWell>(),
                                                     With({{"InitialParent", "parent"s}}, RectControlEntries("Well"))},
                                           ClassCase{"HTMLViewer", MakeControl<HTMLViewer>(),
                                                     With({{"Renderer", int32_t{1}}}, RectControlEntries("Viewer"))}),
                         [](const ::testing::TestParamInfo<ClassCase>& info) {
                           return std::string(info.param.class_name);
                         });

TEST(SetProperties, RecordValuesReachTheNativeWindowAndControl) {
  std::shared_ptr<TextField> field;
  OpenTestWindow window([&](TestWindow& self) { field = AddControl<TextField>(self, "Field", 0, 0, 54, 22); });
  _SetProperties(*window, RecordOf({{"Title", "Preferences"s}, {"MinWidth", int32_t{120}}}));
  _SetProperties(*field, RecordOf({{"HelpTag", "Four digits"s}, {"CueText", "1920"s}}));

  EXPECT_EQ(window.Native()->windowTitle(), QStringLiteral("Preferences"));
  EXPECT_EQ(window.Native()->minimumWidth(), 120);
  EXPECT_EQ(NativeOf<QLineEdit>(*field)->toolTip(), QStringLiteral("Four digits"));
  EXPECT_EQ(NativeOf<QLineEdit>(*field)->placeholderText(), QStringLiteral("1920"));
}

struct FaultyRecordCase {
  const char* what;
  std::string record;
  int32_t left_after;
};

class FaultyRecord : public ::testing::TestWithParam<FaultyRecordCase> {};

void PrintTo(const FaultyRecordCase& test, std::ostream* out) { *out << test.what; }

TEST_P(FaultyRecord, RaisesAndKeepsTheEntriesBeforeTheFault) {
  std::shared_ptr<Label> label;
  OpenTestWindow window([&](TestWindow& self) { label = AddControl<Label>(self, "Label", 0, 0, 80, 20); });
  EXPECT_THROW(_SetProperties(*label, GetParam().record), RuntimeException);
  EXPECT_EQ(label->Left(), GetParam().left_after);
}

std::string WithoutLast(std::string record, size_t bytes) {
  record.resize(record.size() - bytes);
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    SetProperties, FaultyRecord,
    ::testing::Values(
        FaultyRecordCase{"unknown_name", RecordOf({{"Left", int32_t{5}}}) + "Colour " + std::string(3, '\0'), 5},
        FaultyRecordCase{"cut_inside_a_string", WithoutLast(RecordOf({{"Left", int32_t{7}}, {"Text", "Max Size"s}}), 2),
                         7},
        FaultyRecordCase{"cut_inside_the_first_value", WithoutLast(RecordOf({{"Left", int32_t{9}}}), 2), 0}),
    [](const ::testing::TestParamInfo<FaultyRecordCase>& info) { return std::string(info.param.what); });

TEST(SetProperties, ANilObjectRaises) {
  EXPECT_THROW(_SetProperties(std::shared_ptr<Object>(), RecordOf({{"Left", int32_t{1}}})), NilObjectException);
}

}  // namespace
}  // namespace fw
