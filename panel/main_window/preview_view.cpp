// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/preview_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "panel/main_window/video_window.h"

namespace torvel::panel {

PreviewView::PreviewView(QWidget* parent, PreviewPath path) : ColouredLabel(QString(), parent) {
  // paintEvent covers every pixel itself: no background fill under each frame.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (path == PreviewPath::OnWindow) {
    videoWindow_ = new VideoWindow(this);
    surface_.SetWindow(videoWindow_->Handle());
  }
  // Called on the streaming thread; the surface sends no further notice until TakeFrame takes this
  // frame, so at most one is queued. The destructor removes the listener before the view goes.
  surface_.SetFrameListener([this] {
    QMetaObject::invokeMethod(
        this, [this] { TakeFrame(); }, Qt::QueuedConnection);
  });
}

// Waits for a notice being posted; one already queued dies with the view's posted events.
PreviewView::~PreviewView() { surface_.SetFrameListener(nullptr); }

void PreviewView::Clear() {
  clearedAt_ = surface_.frames();
  image_ = QImage();
  frame_ = {};
  if (videoWindow_ != nullptr) videoWindow_->hide();
  update();
}

void PreviewView::TakeFrame() {
  SharedPreviewFrame frame = surface_.TakeShared();
  // A notice may be older than a Clear; only a frame presented after it shows.
  if (surface_.frames() == clearedAt_) return;
  if (frame.onWindow) {
    if (videoWindow_ != nullptr && videoWindow_->isHidden()) {
      videoWindow_->setGeometry(rect());
      videoWindow_->show();
      surface_.WindowChanged();
    }
    return;
  }
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0 ||
      frame.pixels->size() < static_cast<std::size_t>(frame.width) * frame.height * 4) {
    return;
  }
  image_ = QImage(frame.pixels->data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
  image_.setDevicePixelRatio(devicePixelRatioF());
  frame_ = std::move(frame);  // after image_ lets go of the old frame's pixels
  painted_ = false;
  update();
}

QSize PreviewView::DeviceSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void PreviewView::FitSurface() {
  QSize device = DeviceSize();
  if (!device.isEmpty() && (device.width() != surface_.width() || device.height() != surface_.height())) {
    surface_.Resize(device.width(), device.height());
    if (videoWindow_ != nullptr) surface_.WindowChanged();  // a new pixel ratio resizes the window too
  }
}

QRect PreviewView::PictureRect() const {
  if (DeviceSize() == image_.size()) return rect();
  QSize picture = image_.size().scaled(size(), Qt::KeepAspectRatio);
  QRect placed(QPoint(), picture);
  placed.moveCenter(rect().center());
  return placed;
}

void PreviewView::paintEvent(QPaintEvent*) {
  FitSurface();  // also catches a move to a screen of another pixel ratio
  QPainter painter(this);
  if (image_.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  QRect picture = PictureRect();
  if (picture != rect()) {
    for (const QRect& bar : QRegion(rect()).subtracted(picture)) painter.fillRect(bar, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
  }
  painter.drawImage(picture, image_);
  if (!painted_) {
    painted_ = true;
    ++framesShown_;
  }
}

void PreviewView::resizeEvent(QResizeEvent* event) {
  ColouredLabel::resizeEvent(event);
  if (videoWindow_ != nullptr) {
    videoWindow_->setGeometry(rect());
    surface_.WindowChanged();
  }
  FitSurface();
}

void PreviewView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PreviewView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace torvel::panel
