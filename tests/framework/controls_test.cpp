// The controls' own behaviour, on their real widgets in the offscreen platform.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QUrl>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/delegate.h"
#include "framework/folder_item.h"
#include "framework/html_viewer.h"
#include "framework/image_well.h"
#include "framework/label.h"
#include "framework/picture.h"
#include "framework/set_properties.h"
#include "framework/text_field.h"
#include "tests/framework/window_fixture.h"
#include "tests/support/temp_dir.h"

namespace fw {
namespace {

using testing::AddControl;
using testing::NativeOf;
using testing::OpenTestWindow;
using testing::PressKey;
using testing::TestWindow;
using testing_support::TempDir;

using Strings = std::vector<std::string>;

// One row of the typing table: the mask and the LimitText the field gets while the window builds
// it, the text the program sets, the characters typed one by one, and the text that must result. A
// limit of 0 puts no cap on the length, as "Neither" shows by keeping all five typed characters of
// "ab c1".
struct TypingCase {
  const char* what;
  std::string mask;
  int32_t limit_text;
  std::string set;  // the text the program gives the field first
  QString typed;
  std::string expected;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

// gtest calls this to print a failing parameter, so a failure names the row instead of dumping its
// fields.
void PrintTo(const TypingCase& test, std::ostream* out) { *out << test.what; }

TEST_P(Typing, MaskAdmitsOnlyItsCharactersAndLimitTextCapsTheLength) {
  std::shared_ptr<TextField> field;
  // Mask and LimitText are set in the window's build callback, so the field is configured before
  // the program sets any text or any key arrives.
  OpenTestWindow window([&](TestWindow& self) {
    field = AddControl<TextField>(self, "Field", 0, 0, 54, 22);
    SetProperty(*field, "Mask", GetParam().mask);
    SetProperty(*field, "LimitText", GetParam().limit_text);
  });
  // The program's text goes in before any typing, and the next check requires it unfiltered even
  // when it breaks the rules: "32000" stays whole under "####" with a limit of 4.
  field->SetText(GetParam().set);
  EXPECT_EQ(field->Text(), GetParam().set) << "the program's text is shown whole";
  // Each character becomes a key press on the real QLineEdit, so the native widget applies the
  // mask and limit. The key code is the upper-case code point, which is how Qt numbers letter
  // keys, and the character itself is the event's text. For example, "12ab34" under "####" keeps
  // only the digits, giving "1234", and "3x4" typed after "12" drops the x.
  for (const QChar c : GetParam().typed) {
    PressKey(NativeOf<QLineEdit>(*field), c.toUpper().unicode(), Qt::NoModifier, QString(c));
  }
  EXPECT_EQ(field->Text(), GetParam().expected);
}

// The name generator uses each row's `what` as the test name, so every `what` must be unique and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Controls, Typing,
                         ::testing::Values(TypingCase{"MaskDropsLetters", "####", 4, "", "12ab34", "1234"},
                                           TypingCase{"MaskStopsAtFour", "####", 4, "", "123456", "1234"},
                                           TypingCase{"LimitBelowMask", "####", 2, "", "9876", "98"},
                                           TypingCase{"MaskDropsSigns", "####", 0, "", "x-1.5", "15"},
                                           TypingCase{"LimitWithoutMask", "", 3, "", "abcdef", "abc"},
                                           TypingCase{"Neither", "", 0, "", "ab c1", "ab c1"},
                                           // Text the program sets stands whole; typing still
                                           // obeys the rules.
                                           TypingCase{"SetPastTheMask", "####", 4, "32000", "5", "32000"},
                                           TypingCase{"SetPastTheLimit", "", 3, "abcdef", "g", "abcdef"},
                                           TypingCase{"SetOutsideTheMask", "####", 4, "-5", "7", "-5"},
                                           TypingCase{"SetWithinTheMask", "####", 4, "12", "3x4", "1234"}),
                         [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.what); });

// One label row: the text the program sets and the exact text the native QLabel must show.
struct LabelCase {
  const char* what;
  bool multi_line;
  std::string text;
  QString shown;
};

class LabelText : public ::testing::TestWithParam<LabelCase> {};

void PrintTo(const LabelCase& test, std::ostream* out) { *out << test.what; }

TEST_P(LabelText, LineEndingsBreakLinesOnlyInAMultiLineLabelAndTextStaysPlain) {
  std::shared_ptr<Label> label;
  OpenTestWindow window([&](TestWindow& self) {
    label = AddControl<Label>(self, "Label", 0, 0, 300, 95);
    SetProperty(*label, "MultiLine", GetParam().multi_line);
  });
  // In a multi-line label each of "\r\n", "\r" and "\n" becomes one "\n". In a single-line label
  // each line ending becomes one space, so "Max\nWidth\r\n(px):" is shown as "Max Width (px):".
  label->SetText(GetParam().text);
  const QLabel* native = NativeOf<QLabel>(*label);
  EXPECT_EQ(native->text(), GetParam().shown);
  // Plain text format is why "<b>not bold</b>" is shown as written and not rendered bold.
  EXPECT_EQ(native->textFormat(), Qt::PlainText);
  EXPECT_EQ(native->wordWrap(), GetParam().multi_line);
  // Text() returns the program's text with its original line endings, not the converted text the
  // widget shows.
  EXPECT_EQ(label->Text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Controls, LabelText,
                         ::testing::Values(LabelCase{"MultiLine", true, "Version 1.0.\r\nBy someone\rMade\nhere",
                                                     "Version 1.0.\nBy someone\nMade\nhere"},
                                           LabelCase{"SingleLine", false, "Max\nWidth\r\n(px):", "Max Width (px):"},
                                           LabelCase{"Markup", true, "<b>not bold</b>", "<b>not bold</b>"}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.what); });

// A viewer whose CancelLoad goes to the window's ViewerCancelLoad.
std::shared_ptr<HTMLViewer> AddViewer(TestWindow& self) {
  // The 400 x 140 viewer is the only control these viewer tests add to the window.
  auto viewer = AddControl<HTMLViewer>(self, "Viewer", 0, 0, 400, 140);
  // The delegate sends every CancelLoad to the window's ViewerCancelLoad. The tests set
  // window->cancel_answers to choose its answers in order and read window->load_addresses to see
  // each address it was asked about.
  RuntimeAddEventHandler(
      viewer->CancelLoad(),
      RuntimeCreateDelegate(std::static_pointer_cast<TestWindow>(self.shared_from_this()),
                            &TestWindow::ViewerCancelLoad, "( HTMLViewer, String ) as Boolean", true));
  return viewer;
}

// Turns a local path into a file URL string, as QUrl::fromLocalFile gives it, so it can be
// compared with the addresses the viewer reports.
std::string FileAddress(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

TEST(HTMLViewer, CancelLoadAsksForThePageFirstThenForAClickedLinkWhichTrueKeepsAway) {
  TempDir folder;
  std::shared_ptr<HTMLViewer> viewer;
  OpenTestWindow window([&](TestWindow& self) { viewer = AddViewer(self); });
  // The first answer, false, lets the page load. The second, true, keeps the clicked link away.
  window->cancel_answers = {false, true};

  viewer->LoadPage("More info: <a href=\"https://example.org/club\">club</a><br>Double-click",
                   std::make_shared<FolderItem>(folder.path()));
  QTextBrowser* browser = NativeOf<QTextBrowser>(*viewer);
  const QString page = browser->toPlainText();
  EXPECT_TRUE(page.contains(QStringLiteral("Double-click")));

  // The click is emitted directly on the native browser, standing for a user's click on the link.
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("https://example.org/club")));
  // The page itself is reported under its folder's file URL with a trailing slash, and the clicked
  // link's address comes after it.
  EXPECT_EQ(window->load_addresses, (Strings{FileAddress(folder.path()) + "/", "https://example.org/club"}));
  // The shown text is unchanged because the handler cancelled the link.
  EXPECT_EQ(browser->toPlainText(), page);
}

TEST(HTMLViewer, APageThatAHandlerCancelsIsNotShown) {
  std::shared_ptr<HTMLViewer> viewer;
  OpenTestWindow window([&](TestWindow& self) { viewer = AddViewer(self); });
  window->cancel_answers = {true};
  // With no folder given, the page is reported as "about:blank".
  viewer->LoadPage("<p>About</p>", nullptr);
  EXPECT_EQ(window->load_addresses, (Strings{"about:blank"}));
  // A cancelled page leaves the browser empty instead of showing "About".
  EXPECT_TRUE(NativeOf<QTextBrowser>(*viewer)->toPlainText().isEmpty());
}

TEST(HTMLViewer, ALinkToALocalFileThatNobodyCancelsIsLoaded) {
  TempDir folder;
  // The relative link "next.html" must resolve against the folder passed to LoadPage, so the
  // target file is written there.
  std::ofstream(folder.path() / "next.html") << "<p>The next page</p>";
  std::shared_ptr<HTMLViewer> viewer;
  OpenTestWindow window([&](TestWindow& self) { viewer = AddViewer(self); });

  viewer->LoadPage("<a href=\"next.html\">next</a>", std::make_shared<FolderItem>(folder.path()));
  QTextBrowser* browser = NativeOf<QTextBrowser>(*viewer);
  // No cancel_answers are set here, and the test expects both the page and the clicked link to
  // load.
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("next.html")));

  // ASSERT stops the test before indexing [1] if fewer than two addresses were reported.
  ASSERT_EQ(window->load_addresses.size(), 2u);
  EXPECT_EQ(window->load_addresses[1], FileAddress(folder.path() / "next.html"));
  EXPECT_EQ(browser->toPlainText(), QStringLiteral("The next page"));
}

TEST(ImageWell, ShowsThePictureScaledToFitWithItsShapeKeptAndNilEmptiesIt) {
  TempDir folder;
  // A 40 x 20 solid red picture: twice as wide as high, so a square well shows whether its shape
  // is kept.
  QImage wide(40, 20, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const std::filesystem::path file = folder.path() / "wide.png";
  ASSERT_TRUE(wide.save(QString::fromStdString(file.string())));
  const std::shared_ptr<Picture> picture = FolderItem(file).OpenAsPicture();
  ASSERT_NE(picture, nullptr);

  std::shared_ptr<ImageWell> well;
  OpenTestWindow window([&](TestWindow& self) { well = AddControl<ImageWell>(self, "Well", 0, 0, 100, 100); });
  // The widget is grabbed again on every call, so each pixel reflects the image as it is now.
  auto pixel = [&](int x, int y) { return NativeOf<QWidget>(*well)->grab().toImage().pixelColor(x, y); };

  well->SetImage(picture);
  EXPECT_EQ(well->Image(), picture);
  // 40 x 20 fills the width: 100 x 50, rows 25 to 74.
  EXPECT_EQ(pixel(50, 50), QColor(Qt::red));
  // Pixel (2, 27) is red only if the picture spans the full width. Drawn at its own 40 x 20 size
  // and centred, it would cover only columns 30 to 69.
  EXPECT_EQ(pixel(2, 27), QColor(Qt::red));
  // Rows 20 and 80 lie outside the 25 to 74 band, so these checks fail if the picture is stretched
  // to 100 x 100.
  EXPECT_NE(pixel(50, 20), QColor(Qt::red));
  EXPECT_NE(pixel(50, 80), QColor(Qt::red));

  well->SetImage(nullptr);
  EXPECT_EQ(well->Image(), nullptr);
  // After SetImage(nullptr) the centre no longer shows red, so the well is emptied and not left
  // with the old picture.
  EXPECT_NE(pixel(50, 50), QColor(Qt::red));
}

}  // namespace
}  // namespace fw
