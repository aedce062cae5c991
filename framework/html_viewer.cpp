#include "framework/html_viewer.h"

#include <QTextBrowser>
#include <QUrl>

#include "framework/folder_item.h"
#include "framework/rect_control_qt.h"
#include "framework/runtime.h"

namespace fw {
namespace {

QUrl BaseUrlOf(const FolderItem& base) {
  QString path = QString::fromStdString(base.NativePath().string());
  // A folder's address ends with a slash, so that relative addresses
  // resolve inside it rather than beside it.
  if (base.IsFolder() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return QUrl::fromLocalFile(path);
}

}  // namespace

HTMLViewer::HTMLViewer() = default;

HTMLViewer::~HTMLViewer() = default;

void HTMLViewer::LoadPage(const std::string& source, std::shared_ptr<FolderItem> base) {
  RuntimeCheckMainThread();
  auto* browser = static_cast<QTextBrowser*>(Native(*this).Built());
  const QUrl base_url = base ? BaseUrlOf(*base) : QUrl();
  const std::string address = base ? base_url.toString(QUrl::FullyEncoded).toStdString() : std::string("about:blank");
  if (LoadIsCancelled(address)) return;
  browser->setHtml(QString::fromStdString(source));
  browser->document()->setBaseUrl(base_url);
}

Event<bool(std::shared_ptr<HTMLViewer>, std::string)>& HTMLViewer::CancelLoad() {
  RuntimeCheckMainThread();
  return cancel_load_;
}

bool HTMLViewer::_EditClear_Action() {
  RuntimeCheckMainThread();
  return false;
}

bool HTMLViewer::_EditCopy_Action() {
  RuntimeCheckMainThread();
  return false;
}

bool HTMLViewer::_EditCut_Action() {
  RuntimeCheckMainThread();
  return false;
}

bool HTMLViewer::_EditPaste_Action() {
  RuntimeCheckMainThread();
  return false;
}

bool HTMLViewer::_EditSelectAll_Action() {
  RuntimeCheckMainThread();
  return false;
}

void HTMLViewer::CreateNative() {
  const Native native(*this);
  auto* browser = native.Adopt(new QTextBrowser(native.ContentParent()));
  // The viewer decides about every load itself, through CancelLoad.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  QObject::connect(browser, &QTextBrowser::anchorClicked, native.Receiver(), [this, browser](const QUrl& link) {
    const QUrl page = browser->source().isEmpty() ? browser->document()->baseUrl() : browser->source();
    FollowLink(page.resolved(link).toString(QUrl::FullyEncoded).toStdString());
  });
}

void HTMLViewer::FollowLink(const std::string& address) {
  // Holds the viewer to the end of the load, whatever the handlers do.
  const auto self = std::static_pointer_cast<HTMLViewer>(weak_from_this().lock());
  if (LoadIsCancelled(address)) return;
  auto* browser = Native(*this).As<QTextBrowser>();
  if (browser == nullptr) return;
  const QUrl url(QString::fromStdString(address));
  if (url.isLocalFile()) {
    browser->setSource(url);
  } else if (address == "about:blank") {
    browser->clear();
  }
}

bool HTMLViewer::LoadIsCancelled(const std::string& address) {
  const auto self = std::static_pointer_cast<HTMLViewer>(weak_from_this().lock());
  const std::string name = Stored<std::string>("Name");
  return cancel_load_.Fire((name.empty() ? std::string("HTMLViewer") : name) + ".CancelLoad", self, address);
}

const PropertyTable& HTMLViewer::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(&this->RectControl::DeclaredProperties(), {
                                                                                 Kept("Renderer", int32_t{0}),
                                                                             });
  return table;
}

}  // namespace fw
