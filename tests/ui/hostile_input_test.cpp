// The three fields of the settings window filled with the most hostile input
// they admit, typed or pasted as a person would, then OK: the window holds
// what its mask lets through, the limits follow the range rules, the
// preferences file is written whole and the program quits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/app.h"
#include "framework/push_button.h"
#include "framework/set_properties.h"
#include "framework/text_field.h"
#include "tests/ui/settings_window_fixture.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

using testing::ClearByKeys;
using testing::NativeOf;
using testing::PressKey;
using testing::RunUntilQuit;
using testing::SettingsWindowTest;
using testing::ShowAndActivate;
using testing::TypeText;

enum class Entry {
  kTyped,   // key by key
  kPasted,  // from the clipboard, with Ctrl+V
  kSet,     // by the program, with the field's mask and length limit lifted
};

struct HostileCase {
  const char* name;
  Entry entry;
  std::string text;
  // What each field then shows, where the mask settles it.
  std::optional<std::string> shown;
  // For text set by the program: the limits OK then takes, width, height and
  // size (with the window opened on 800, 600 and 500).
  std::array<int32_t, 3> set_limits = {};
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase kHostileCases[] = {
    {"TypedSignsLettersAndTooManyDigits", Entry::kTyped, "-1e309abc 99999999", "1309"},
    {"TypedZeros", Entry::kTyped, "00000", "0000"},
    // A paste that breaks the mask or the length is refused whole, never cut
    // into another number.
    {"PastedFourDigits", Entry::kPasted, "1234", "1234"},
    {"PastedFiveDigits", Entry::kPasted, "32000", ""},
    {"PastedAMillionNines", Entry::kPasted, std::string(1'000'000, '9'), ""},
    {"PastedBeyondThirtyTwoBits", Entry::kPasted, "-2147483649", ""},
    {"PastedExponent", Entry::kPasted, "1e309", ""},
    {"PastedFullWidthDigits", Entry::kPasted, "\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92\xEF\xBC\x90", ""},
    {"PastedLineBreaksAndControls", Entry::kPasted, std::string("12\n34\t\x1B[2J\0", 12), std::nullopt},
    // Beyond 32 bits: the nearest end of the range, too large for a side.
    {"SetAMillionDigits", Entry::kSet, std::string(1'000'000, '7'), std::nullopt, {800, 600, 2147483647}},
    {"SetNotANumber", Entry::kSet, "nan", std::nullopt, {800, 600, 500}},
    // Rounded to 32001: one past the range of a side, a size all the same.
    {"SetJustOverTheRange", Entry::kSet, "32000.5", std::nullopt, {800, 600, 32001}},
    {"SetInvalidUtf8", Entry::kSet, "\xFF\xFE\x31\x32", std::nullopt, {800, 600, 500}},
};

using FieldAccessor = std::shared_ptr<fw::TextField> (WndMain::*)() const;

struct Field {
  FieldAccessor accessor;
  int32_t low, high, before;
};

// Width and height take 1 to 32000, the size anything from 1; what is out
// of range, or no number, keeps the limit the window opened with.
const Field kFields[] = {
    {&WndMain::TxtMaxWidth, 1, 32000, 800},
    {&WndMain::TxtMaxHeight, 1, 32000, 600},
    {&WndMain::TxtMaxSize, 1, INT32_MAX, 500},
};

// The limit OK takes from a field showing `text`: a whole number of at most
// four digits, which the mask guarantees for typed and pasted text.
int32_t ExpectedLimit(const Field& field, const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
    return field.before;
  }
  const int32_t value = std::stoi(text);
  return value < field.low || value > field.high ? field.before : value;
}

class HostileInput : public SettingsWindowTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, EveryFieldFilledThenOKStoresWhatTheRulesAllowAndQuits) {
  const HostileCase& c = GetParam();
  std::vector<std::string> shown;
  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    for (const Field& field : kFields) {
      const auto text_field = ((*window_).*field.accessor)();
      auto* edit = NativeOf<QLineEdit>(*text_field);
      edit->setFocus();
      ClearByKeys(edit);
      switch (c.entry) {
        case Entry::kTyped:
          TypeText(edit, c.text);
          break;
        case Entry::kPasted:
          QApplication::clipboard()->setText(QString::fromUtf8(c.text.data(), static_cast<int>(c.text.size())));
          PressKey(edit, Qt::Key_V, Qt::ControlModifier);
          break;
        case Entry::kSet:
          fw::SetProperty(*text_field, "Mask", std::string());
          fw::SetProperty(*text_field, "LimitText", int32_t{0});
          text_field->SetText(c.text);
          break;
      }
      shown.push_back(text_field->Text());
    }
    NativeOf<QPushButton>(*window_->BtnOK())->click();
  });
  ASSERT_TRUE(quit) << "OK did not end the event loop";
  ASSERT_EQ(shown.size(), 3u);

  int32_t limits[3];
  for (size_t i = 0; i < 3; ++i) {
    if (c.shown) {
      EXPECT_EQ(shown[i], *c.shown) << "field " << i;
    }
    if (c.entry != Entry::kSet) {
      EXPECT_LE(shown[i].size(), 4u) << "field " << i << " holds more than its mask admits";
      EXPECT_EQ(shown[i].find_first_not_of("0123456789"), std::string::npos)
          << "field " << i << " holds more than digits: " << shown[i];
    }
    limits[i] = c.entry == Entry::kSet ? c.set_limits[i] : ExpectedLimit(kFields[i], shown[i]);
  }

  const auto app = ::App();
  EXPECT_EQ(app->fWidthPixels, limits[0]);
  EXPECT_EQ(app->fHeightPixels, limits[1]);
  EXPECT_EQ(app->fMaxFileSizeKB, limits[2]);
  EXPECT_EQ(PrefsText(),
            std::to_string(limits[0]) + "\n" + std::to_string(limits[1]) + "\n" + std::to_string(limits[2]) + "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config_.path()), {}), 1)
      << "something was left beside the preferences file";
}

INSTANTIATE_TEST_SUITE_P(SettingsFields, HostileInput, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ui
