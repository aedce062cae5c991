// The About label and the About page of the settings window.
#include <string>

#include "core/app.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/html_viewer.h"
#include "framework/label.h"
#include "framework/show_url.h"
#include "framework/text.h"
#include "ui/about_settings.h"
#include "ui/wnd_main.h"

namespace ui {
namespace {

// What the page calls the desktop's file manager, onto whose windows files
// are dropped.
#ifdef __APPLE__
constexpr const char* kFileManager = "the Finder";
#else
constexpr const char* kFileManager = "your file manager";
#endif

std::string AboutLabelText(const std::string& version) {
  return "Quorvane " + version + "." + fw::EndOfLine() + "By " + about::kAuthorName + " - " + about::kAuthorEmail +
         fw::EndOfLine() + about::kMakerNotice;
}

std::string Link(const std::string& address) {
  const std::string quote = fw::Chr(34);
  return "<a href=" + quote + address + quote + ">" + address + "</a><br>";
}

std::string AboutPage() {
  return "More info: " + Link(about::kProductPage) +
         "Written for the benefit of the members of the Tarvelle Camera Club<br>" + Link(about::kClubSite) + "In " +
         kFileManager +
         ", drag and drop one or more JPEG files onto the Quorvane program icon to size them correctly for "
         "submission.<br>" +
         "Double-click the Quorvane program icon to show this screen";
}

}  // namespace

void WndMain::Event_Open() {
  auto label = fw::NotNil(TxtAbout());
  label->SetText(AboutLabelText(fw::NotNil(::App())->LongVersion()));

  auto base = std::make_shared<fw::FolderItem>();
  fw::NotNil(AboutHTMLViewer())->LoadPage(AboutPage(), base);
}

bool WndMain::AboutHTMLViewer_CancelLoad(std::shared_ptr<fw::HTMLViewer>, std::string address) {
  // The first load is the About page itself; every later one is a link the
  // user followed, which belongs in the web browser.
  if (!fAboutInitialized) {
    fAboutInitialized = true;
    return false;
  }
  fw::ShowURL(address);
  return true;
}

}  // namespace ui
