// OK, Defaults, Cancel, the Return key and the close box of the settings
// window, driven in the running event loop, with the preferences file in a
// temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "core/app.h"
#include "framework/push_button.h"
#include "framework/set_properties.h"
#include "framework/text_field.h"
#include "framework/window.h"
#include "tests/ui/settings_window_fixture.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

using testing::ClearByKeys;
using testing::kMarkedPrefsText;
using testing::NativeOf;
using testing::PressKey;
using testing::RunUntilQuit;
using testing::SettingsWindowTest;
using testing::ShowAndActivate;
using testing::TypeText;

using FieldAccessor = std::shared_ptr<fw::TextField> (WndMain::*)() const;

void Click(const std::shared_ptr<fw::PushButton>& button) { NativeOf<QPushButton>(*button)->click(); }

// What OK stores when one field is given `text` and the other two keep the
// limits 800, 600 and 500 that the window opened with.
struct OkCase {
  const char* field_name;
  FieldAccessor field;
  const char* label;  // for the test's name
  const char* text;
  // When typed key by key: the mask admits digits only and at most four.
  int32_t typed;
  // When put in by the program into a field whose mask and length limit are
  // lifted, so that the range checks see the value itself.
  int32_t set;
};

void PrintTo(const OkCase& test, std::ostream* out) { *out << test.field_name << ' ' << test.label; }

enum class Entry { kTyped, kSet };

void PrintTo(Entry entry, std::ostream* out) { *out << (entry == Entry::kTyped ? "typed" : "set"); }

// Width and height take 1 to 32000, the size anything from 1; what is out of
// range, or no number, keeps the current limit.
const OkCase kOkCases[] = {
    {"Width", &WndMain::TxtMaxWidth, "1", "1", 1, 1},
    {"Width", &WndMain::TxtMaxWidth, "32000", "32000", 3200, 32000},
    {"Width", &WndMain::TxtMaxWidth, "0", "0", 800, 800},
    {"Width", &WndMain::TxtMaxWidth, "32001", "32001", 3200, 800},
    {"Width", &WndMain::TxtMaxWidth, "Minus5", "-5", 5, 800},
    {"Width", &WndMain::TxtMaxWidth, "Empty", "", 800, 800},
    {"Width", &WndMain::TxtMaxWidth, "Letters", "abc", 800, 800},
    {"Height", &WndMain::TxtMaxHeight, "1", "1", 1, 1},
    {"Height", &WndMain::TxtMaxHeight, "32000", "32000", 3200, 32000},
    {"Height", &WndMain::TxtMaxHeight, "0", "0", 600, 600},
    {"Height", &WndMain::TxtMaxHeight, "32001", "32001", 3200, 600},
    {"Height", &WndMain::TxtMaxHeight, "Minus5", "-5", 5, 600},
    {"Height", &WndMain::TxtMaxHeight, "Empty", "", 600, 600},
    {"Height", &WndMain::TxtMaxHeight, "Letters", "abc", 600, 600},
    {"Size", &WndMain::TxtMaxSize, "1", "1", 1, 1},
    {"Size", &WndMain::TxtMaxSize, "32000", "32000", 3200, 32000},
    {"Size", &WndMain::TxtMaxSize, "0", "0", 500, 500},
    {"Size", &WndMain::TxtMaxSize, "32001", "32001", 3200, 32001},
    {"Size", &WndMain::TxtMaxSize, "Minus5", "-5", 5, 500},
    {"Size", &WndMain::TxtMaxSize, "Empty", "", 500, 500},
    {"Size", &WndMain::TxtMaxSize, "Letters", "abc", 500, 500},
};

class OkButton : public SettingsWindowTest, public ::testing::WithParamInterface<std::tuple<OkCase, Entry>> {};

TEST_P(OkButton, StoresTheValuesInRangeSavesThemAndQuits) {
  // Named one by one: clang 14 cannot capture structured bindings in a lambda.
  const OkCase& test = std::get<0>(GetParam());
  const Entry entry = std::get<1>(GetParam());
  const auto field = ((*window_).*test.field)();
  ASSERT_TRUE(field);

  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    if (entry == Entry::kTyped) {
      auto* edit = NativeOf<QLineEdit>(*field);
      edit->setFocus();
      ClearByKeys(edit);
      TypeText(edit, test.text);
    } else {
      fw::SetProperty(*field, "Mask", std::string());
      fw::SetProperty(*field, "LimitText", int32_t{0});
      field->SetText(test.text);
      EXPECT_EQ(field->Text(), test.text);
    }
    Click(window_->BtnOK());
  });
  ASSERT_TRUE(quit) << "OK did not end the event loop";

  const int32_t expected = entry == Entry::kTyped ? test.typed : test.set;
  const auto app = ::App();
  int32_t limits[] = {800, 600, 500};
  const std::string name = test.field_name;
  limits[name == "Width" ? 0 : name == "Height" ? 1 : 2] = expected;
  EXPECT_EQ(app->fWidthPixels, limits[0]);
  EXPECT_EQ(app->fHeightPixels, limits[1]);
  EXPECT_EQ(app->fMaxFileSizeKB, limits[2]);
  EXPECT_EQ(PrefsText(),
            std::to_string(limits[0]) + "\n" + std::to_string(limits[1]) + "\n" + std::to_string(limits[2]) + "\n");
}

std::string OkCaseName(const ::testing::TestParamInfo<std::tuple<OkCase, Entry>>& info) {
  const OkCase& test = std::get<0>(info.param);
  return std::string(test.field_name) + "_" + test.label +
         (std::get<1>(info.param) == Entry::kTyped ? "_Typed" : "_Set");
}

INSTANTIATE_TEST_SUITE_P(SettingsButtons, OkButton,
                         ::testing::Combine(::testing::ValuesIn(kOkCases),
                                            ::testing::Values(Entry::kTyped, Entry::kSet)),
                         OkCaseName);

// A preferences file whose limits the fields' entry rules would not let
// anyone type: the fields show them whole, and OK with nothing typed writes
// back exactly what was read.
struct StoredCase {
  const char* name;
  const char* prefs;
  std::array<std::string, 3> shown;
};

void PrintTo(const StoredCase& test, std::ostream* out) { *out << test.name; }

const StoredCase kStoredCases[] = {
    {"LongerThanTheMask", "32000\n12345\n2000000\n", {"32000", "12345", "2000000"}},
    {"OutOfRange", "40000\n0\n-5\n", {"40000", "0", "-5"}},
};

class UntouchedFields : public SettingsWindowTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(UntouchedFields, ShowTheStoredLimitsWholeAndOKWritesThemBack) {
  ReopenWithPrefs(GetParam().prefs);
  ASSERT_TRUE(window_);
  const std::array<std::string, 3> shown = {window_->TxtMaxWidth()->Text(), window_->TxtMaxHeight()->Text(),
                                            window_->TxtMaxSize()->Text()};
  EXPECT_EQ(shown, GetParam().shown);

  MarkPrefsFile();
  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    Click(window_->BtnOK());
  });
  ASSERT_TRUE(quit) << "OK did not end the event loop";
  EXPECT_EQ(PrefsText(), GetParam().prefs);
}

INSTANTIATE_TEST_SUITE_P(SettingsButtons, UntouchedFields, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// How the user leaves the window after Defaults, and what the preferences
// file then holds (nothing: as it was).
struct LeaveCase {
  const char* name;
  void (*leave)(WndMain& window);
  std::optional<std::string> saved;
};

void PrintTo(const LeaveCase& test, std::ostream* out) { *out << test.name; }

const LeaveCase kLeaveCases[] = {
    {"Cancel", [](WndMain& window) { Click(window.BtnCancel()); }, std::nullopt},
    {"Escape", [](WndMain& window) { PressKey(NativeOf<QLineEdit>(*window.TxtMaxSize()), Qt::Key_Escape); },
     std::nullopt},
    {"OK", [](WndMain& window) { Click(window.BtnOK()); }, "1920\n1080\n1000\n"},
};

class DefaultsButton : public SettingsWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(DefaultsButton, RefillsTheFieldsAndOnlyOKSavesThem) {
  MarkPrefsFile();
  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    NativeOf<QLineEdit>(*window_->TxtMaxSize())->setFocus();
    Click(window_->BtnDefaults());
    EXPECT_EQ(window_->TxtMaxWidth()->Text(), "1920");
    EXPECT_EQ(window_->TxtMaxHeight()->Text(), "1080");
    EXPECT_EQ(window_->TxtMaxSize()->Text(), "1000");
    EXPECT_TRUE(window_->Visible()) << "Defaults leaves the window open";
    GetParam().leave(*window_);
  });
  ASSERT_TRUE(quit) << GetParam().name << " did not end the event loop";

  EXPECT_EQ(PrefsText(), GetParam().saved.value_or(kMarkedPrefsText));
  const auto app = ::App();
  const bool saved = GetParam().saved.has_value();
  EXPECT_EQ(app->fWidthPixels, saved ? 1920 : 800);
  EXPECT_EQ(app->fHeightPixels, saved ? 1080 : 600);
  EXPECT_EQ(app->fMaxFileSizeKB, saved ? 1000 : 500);
}

INSTANTIATE_TEST_SUITE_P(SettingsButtons, DefaultsButton, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// Return after a new width was typed, with the focus on a button or in a
// field: the focused button is pressed, OK only when no button has the focus.
struct ReturnCase {
  const char* name;
  std::function<std::shared_ptr<fw::RectControl>(const WndMain&)> focus;
  // What the three fields show after Return.
  std::array<std::string, 3> shown;
  // Only Defaults leaves the window open; Cancel then leaves it.
  bool stays_open;
  std::optional<std::string> saved;
};

void PrintTo(const ReturnCase& test, std::ostream* out) { *out << test.name; }

const ReturnCase kReturnCases[] = {
    {"OnCancel", [](const WndMain& w) { return w.BtnCancel(); }, {"1234", "600", "500"}, false, std::nullopt},
    {"OnDefaults", [](const WndMain& w) { return w.BtnDefaults(); }, {"1920", "1080", "1000"}, true, std::nullopt},
    {"OnOK", [](const WndMain& w) { return w.BtnOK(); }, {"1234", "600", "500"}, false, "1234\n600\n500\n"},
    {"InAField", [](const WndMain& w) { return w.TxtMaxHeight(); }, {"1234", "600", "500"}, false, "1234\n600\n500\n"},
};

class ReturnKey : public SettingsWindowTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnKey, PressesTheFocusedButtonElseOK) {
  MarkPrefsFile();
  std::array<std::string, 3> shown;
  const bool quit = RunUntilQuit([&] {
    ShowAndActivate(*window_);
    auto* width = NativeOf<QLineEdit>(*window_->TxtMaxWidth());
    width->setFocus();
    ClearByKeys(width);
    TypeText(width, "1234");
    QWidget* focus = NativeOf<QWidget>(*GetParam().focus(*window_));
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);
    PressKey(nullptr, Qt::Key_Return);
    shown = {window_->TxtMaxWidth()->Text(), window_->TxtMaxHeight()->Text(), window_->TxtMaxSize()->Text()};
    if (GetParam().stays_open) Click(window_->BtnCancel());
  });
  ASSERT_TRUE(quit) << "the window was not left";
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(PrefsText(), GetParam().saved.value_or(kMarkedPrefsText));
  EXPECT_EQ(::App()->fWidthPixels, GetParam().saved ? 1234 : 800);
}

INSTANTIATE_TEST_SUITE_P(SettingsButtons, ReturnKey, ::testing::ValuesIn(kReturnCases),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

using SettingsButtons = SettingsWindowTest;

TEST_F(SettingsButtons, ClosingTheWindowQuitsWithoutSavingAndEndsItsLife) {
  MarkPrefsFile();
  const std::weak_ptr<WndMain> closed = window_;
  window_.reset();
  const bool quit = RunUntilQuit([&] {
    const auto window = closed.lock();
    ShowAndActivate(*window);
    auto* width = NativeOf<QLineEdit>(*window->TxtMaxWidth());
    ClearByKeys(width);
    TypeText(width, "1234");
    window->Close();
  });
  ASSERT_TRUE(quit) << "closing the window did not end the event loop";

  EXPECT_EQ(PrefsText(), kMarkedPrefsText);
  EXPECT_EQ(::App()->fWidthPixels, 800);
  EXPECT_TRUE(closed.expired());
  EXPECT_EQ(fw::_GetImplicitWindow("WndMain.WndMain"), nullptr);
  EXPECT_NE(::WndMain(), nullptr) << "the next request makes a new window";
}

}  // namespace
}  // namespace ui
