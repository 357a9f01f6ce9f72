// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel's pictures: skins, icons and the device picture, kept as SVG sources and rendered with
// Qt SVG at the screen's pixel ratio, so they stay sharp on a 2× screen. Asset ids are those the
// windows' tables use (128 application icon, 131/132 skins, 133–142 button icons, 144 device picture).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace torvel::panel {

// The SVG source of asset `id`; empty when there is no such asset.
QByteArray AssetSource(int id);

// `svg` drawn into `size` logical pixels at `pixelRatio` on `background` (transparent by default).
// A null image when the source is not valid SVG.
QImage RenderSvg(const QByteArray& svg, QSize size, qreal pixelRatio, QColor background = Qt::transparent);

// Asset `id` at `size` logical pixels; a null pixmap when there is no such asset.
QPixmap RenderAsset(int id, QSize size, qreal pixelRatio);

// The application icon at the sizes a desktop asks for (16 to 256 pixels).
QIcon ApplicationIcon();

}  // namespace torvel::panel
