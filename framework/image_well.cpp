#include "framework/image_well.h"

#include <QFrame>
#include <QImage>
#include <QPainter>

#include "framework/picture.h"
#include "framework/picture_internal.h"
#include "framework/rect_control_qt.h"
#include "framework/runtime.h"

namespace fw {
namespace {

// Draws its image as large as the frame allows, aspect ratio kept, centred.
class WellWidget : public QFrame {
 public:
  explicit WellWidget(QWidget* parent) : QFrame(parent) {}

  void SetImage(QImage image) {
    image_ = std::move(image);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (image_.isNull()) return;
    const QRect box = contentsRect();
    QSize size = image_.size().scaled(box.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(box.center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
};

}  // namespace

ImageWell::ImageWell() = default;

ImageWell::~ImageWell() = default;

std::shared_ptr<Picture> ImageWell::Image() const {
  RuntimeCheckMainThread();
  return image_;
}

void ImageWell::SetImage(std::shared_ptr<Picture> picture) {
  RuntimeCheckMainThread();
  image_ = std::move(picture);
  ShowPixels();
}

void ImageWell::CreateNative() {
  const Native native(*this);
  native.Adopt(new WellWidget(native.ContentParent()));
  ShowPixels();
}

void ImageWell::ShowPixels() {
  auto* well = Native(*this).As<WellWidget>();
  if (well == nullptr) return;
  if (!image_) {
    well->SetImage(QImage());
    return;
  }
  const RgbaPixels pixels = PictureToRgba(*image_);
  const QImage view(pixels.rgba.data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
  // The view borrows the vector's bytes; the well keeps a copy of its own.
  well->SetImage(view.copy());
}

const PropertyTable& ImageWell::DeclaredProperties() const {
  static const PropertyTable table(&this->RectControl::DeclaredProperties(), {});
  return table;
}

}  // namespace fw
