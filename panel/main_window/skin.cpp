// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/skin.h"

#include "panel/main_window/main_texts.h"

#include <QFont>
#include <QFontMetrics>

namespace torvel::panel {
namespace {

constexpr int kPadding = 8;          // inside a frame, on every side
constexpr int kCaptionPadding = 12;  // on top, where a caption sits on the frame's edge
constexpr int kEdgeMargin = 2;       // between a frame and the window's outline
constexpr int kCaptionHeight = 16;
constexpr int kCaptionIndent = 10;
constexpr int kCaptionFontPixels = 13;

constexpr char kFrameFill[] = "#e2e2e2";  // the design's panel grey (226, 226, 226)
constexpr char kFrameLine[] = "#b4b8c0";
constexpr char kCaptionText[] = "#2b3a55";

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

int CaptionWidth(const QString& caption) {
  QFont font(QStringLiteral("Carlito"));
  font.setPixelSize(kCaptionFontPixels);
  font.setWeight(QFont::DemiBold);
  return QFontMetrics(font).horizontalAdvance(caption) + 14;
}

QString FrameSvg(const SkinFrame& frame) {
  const QRect& r = frame.rect;
  QString svg = QStringLiteral(R"(<rect x="%1" y="%2" width="%3" height="%4" rx="5" fill="%5" stroke="%6"/>)")
                    .arg(r.x() + 0.5)
                    .arg(r.y() + 0.5)
                    .arg(r.width() - 1)
                    .arg(r.height() - 1)
                    .arg(QLatin1String(kFrameFill), QLatin1String(kFrameLine));
  if (frame.caption.isEmpty()) return svg;
  int left = r.x() + kCaptionIndent;
  int top = r.y() - kCaptionHeight / 2;
  svg += QStringLiteral(R"(<rect x="%1" y="%2" width="%3" height="%4" rx="4" fill="%5" stroke="%6"/>)")
             .arg(left + 0.5)
             .arg(top + 0.5)
             .arg(CaptionWidth(frame.caption))
             .arg(kCaptionHeight - 1)
             .arg(QLatin1String(kFrameFill), QLatin1String(kFrameLine));
  svg += QStringLiteral(R"(<text x="%1" y="%2" font-family="Carlito" font-size="%3" font-weight="600" )"
                        R"(fill="%4">%5</text>)")
             .arg(left + 7)
             .arg(top + 12)
             .arg(kCaptionFontPixels)
             .arg(QLatin1String(kCaptionText), Escaped(frame.caption));
  return svg;
}

}  // namespace

std::vector<SkinFrame> FramesAround(const std::vector<FrameSpec>& frames, const std::function<QRect(int)>& occupied,
                                    QSize window) {
  QRect inside = QRect(QPoint(0, 0), window).adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
  std::vector<SkinFrame> result;
  for (const FrameSpec& spec : frames) {
    QRect area;
    for (int id : spec.ids) {
      QRect place = occupied(id);
      if (!place.isEmpty()) area = area.united(place);
    }
    if (area.isEmpty()) continue;
    int top = spec.caption != nullptr ? kCaptionPadding : kPadding;
    QRect outline = area.adjusted(-kPadding, -top, kPadding, kPadding).intersected(inside);
    result.push_back({outline, spec.caption != nullptr ? MainText::tr(spec.caption) : QString()});
  }
  return result;
}

QByteArray SkinWithFrames(const QByteArray& skinSvg, const std::vector<SkinFrame>& frames) {
  QString drawn;
  for (const SkinFrame& frame : frames) drawn += FrameSvg(frame);
  QByteArray result = skinSvg;
  result.replace("<!--FRAMES-->", drawn.toUtf8());
  return result;
}

}  // namespace torvel::panel
