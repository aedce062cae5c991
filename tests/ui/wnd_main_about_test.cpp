// The About label and the About page of the settings window: their texts,
// and links that go to the web browser while the viewer stays on the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/app.h"
#include "framework/html_viewer.h"
#include "framework/label.h"
#include "tests/ui/settings_window_fixture.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

using testing::NativeOf;
using testing::SettingsWindowTest;
using testing::ShowAndActivate;

using Strings = std::vector<std::string>;

Strings Lines(const std::string& text) {
  Strings lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Takes the place of the desktop's web browser. Qt hands an address to its
// URL handler by calling a slot of that name; the test program has no moc,
// so the receiver is a QTextBrowser, whose slot setSource(QUrl) calls the
// virtual doSetSource, which records the address instead of loading it.
class BrowserStandIn : public QTextBrowser {
 public:
  BrowserStandIn() {
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "setSource");
  }
  ~BrowserStandIn() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }

  Strings opened;

 protected:
  // The links' schemes, and that of the page's own first load.
  static constexpr const char* kSchemes[] = {"https", "http", "file"};

  void doSetSource(const QUrl& url, QTextDocument::ResourceType) override {
    opened.push_back(url.toString().toStdString());
  }
};

struct Link {
  std::string address;
  std::string text;
  int position;  // of its first character in the document
  int length;
};

std::vector<Link> LinksIn(const QTextDocument& document) {
  std::vector<Link> links;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment piece = fragment.fragment();
      if (!piece.charFormat().isAnchor()) continue;
      links.push_back({piece.charFormat().anchorHref().toStdString(), piece.text().toStdString(), piece.position(),
                       piece.length()});
    }
  }
  return links;
}

// Clicks the middle of `link` with the mouse, as the user follows it.
void ClickLink(QTextBrowser& browser, const Link& link) {
  QTextCursor cursor(browser.document());
  cursor.setPosition(link.position + link.length / 2);
  const QPointF point = browser.cursorRect(cursor).center();
  const QPointF global = browser.viewport()->mapToGlobal(point);
  QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(browser.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(browser.viewport(), &release);
}

// The stand-in browser is in place before the window, and so the About page,
// is made.
class AboutPanel : public SettingsWindowTest {
 protected:
  void SetUp() override {
    browser_ = std::make_unique<BrowserStandIn>();
    SettingsWindowTest::SetUp();
  }
  void TearDown() override {
    SettingsWindowTest::TearDown();
    browser_.reset();
  }

  QTextBrowser& Viewer() const { return *NativeOf<QTextBrowser>(*window_->AboutHTMLViewer()); }

  std::unique_ptr<BrowserStandIn> browser_;
};

TEST_F(AboutPanel, TheLabelNamesTheProductVersionAuthorAndMaker) {
  const std::string text = window_->TxtAbout()->Text();
  EXPECT_EQ(NativeOf<QLabel>(*window_->TxtAbout())->text().toStdString(), text);

  const Strings lines = Lines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  const std::string version = ::App()->LongVersion();
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(lines[0], "Quorvane " + version + ".");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(By \S.* - [^ @]+@[^ @]+)"))) << lines[1];
  EXPECT_FALSE(lines[2].empty());
}

TEST_F(AboutPanel, ThePageShowsFiveLinesWithTwoLinksThatShowTheirOwnAddresses) {
  const QTextDocument& page = *Viewer().document();
  const std::vector<Link> links = LinksIn(page);
  ASSERT_EQ(links.size(), 2u);
  for (const Link& link : links) {
    EXPECT_EQ(link.text, link.address);
    EXPECT_EQ(link.address.rfind("https://", 0), 0u) << link.address;
  }
  EXPECT_NE(links[0].address, links[1].address);

  EXPECT_EQ(Lines(page.toPlainText().toStdString()),
            (Strings{"More info: " + links[0].address,
                     "Written for the benefit of the members of the Tarvelle Camera Club", links[1].address,
                     "In your file manager, drag and drop one or more JPEG files onto the Quorvane program icon to "
                     "size them correctly for submission.",
                     "Double-click the Quorvane program icon to show this screen"}));
}

TEST_F(AboutPanel, TheFirstLoadPassesAndAFollowedLinkGoesToTheBrowserOnce) {
  EXPECT_TRUE(browser_->opened.empty()) << "the About page itself went to the browser";
  ShowAndActivate(*window_);
  QTextBrowser& viewer = Viewer();
  const std::string page = viewer.toHtml().toStdString();
  const std::vector<Link> links = LinksIn(*viewer.document());
  ASSERT_EQ(links.size(), 2u);

  ClickLink(viewer, links[0]);
  EXPECT_EQ(browser_->opened, (Strings{links[0].address}));
  ClickLink(viewer, links[1]);
  EXPECT_EQ(browser_->opened, (Strings{links[0].address, links[1].address}));

  EXPECT_EQ(viewer.toHtml().toStdString(), page) << "the viewer left the About page";
  EXPECT_TRUE(viewer.source().isEmpty());
}

}  // namespace
}  // namespace ui
