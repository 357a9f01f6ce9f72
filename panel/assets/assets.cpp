// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/assets/assets.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <array>

// Resources of a static library must be registered by hand (at global scope); once is enough.
static void RegisterPanelAssets() { Q_INIT_RESOURCE(assets); }

static void RegisterResources() {
  static const bool registered = (RegisterPanelAssets(), true);
  (void)registered;
}

namespace torvel::panel {
namespace {

struct AssetFile {
  int id;
  const char* path;
};

constexpr auto kAssets = std::to_array<AssetFile>({
    {128, ":/panel/app_icon.svg"},
    {131, ":/panel/skin_main.svg"},
    {132, ":/panel/skin_engineering.svg"},
    {133, ":/panel/icon_update_firmware.svg"},
    {134, ":/panel/icon_reset_device.svg"},
    {135, ":/panel/icon_close.svg"},
    {136, ":/panel/icon_minimise.svg"},
    {137, ":/panel/icon_file_chooser.svg"},
    {138, ":/panel/icon_read.svg"},
    {139, ":/panel/icon_action.svg"},
    {140, ":/panel/icon_write.svg"},
    {142, ":/panel/icon_osd.svg"},
    {144, ":/panel/device_picture.svg"},
});

}  // namespace

QByteArray AssetSource(int id) {
  RegisterResources();
  for (const AssetFile& asset : kAssets) {
    if (asset.id != id) continue;
    QFile file(QLatin1String(asset.path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  return {};
}

QImage RenderSvg(const QByteArray& svg, QSize size, qreal pixelRatio, QColor background) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return {};
  QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

QPixmap RenderAsset(int id, QSize size, qreal pixelRatio) {
  QImage image = RenderSvg(AssetSource(id), size, pixelRatio);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(RenderAsset(128, QSize(side, side), 1.0));
  return icon;
}

}  // namespace torvel::panel
