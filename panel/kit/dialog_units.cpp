// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/dialog_units.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <cmath>
#include <cstdlib>

#include "base/trace.h"

namespace torvel::panel {
namespace {

constexpr char kItemProperty[] = "dialogItemId";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct MetricTwin {
  const char* face;
  const char* twin;
};
// Free fonts with the same advance widths as the faces the templates name.
constexpr MetricTwin kMetricTwins[] = {{"Calibri", "Carlito"}, {"Tahoma", "DejaVu Sans"}};

QString InstalledFace(const QString& face) {
  if (QFontDatabase::hasFamily(face)) return face;
  for (const MetricTwin& pair : kMetricTwins) {
    if (face.compare(QLatin1String(pair.face), Qt::CaseInsensitive) != 0) continue;
    if (QFontDatabase::hasFamily(QLatin1String(pair.twin))) return QLatin1String(pair.twin);
  }
  return {};
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

void SetDialogItemId(QWidget* widget, int id) { widget->setProperty(kItemProperty, id); }

int DialogItemId(const QWidget* widget) { return widget->property(kItemProperty).toInt(); }

QWidget* FindDialogItem(QWidget* dialog, int id) {
  for (QObject* child : dialog->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && DialogItemId(widget) == id) return widget;
  }
  return nullptr;
}

int FontPixelHeight(int pointSize, int dpi) {
  return static_cast<int>(std::lround(std::abs(pointSize) * static_cast<double>(dpi) / 72.0));
}

QFont TemplateQFont(const std::optional<TemplateFont>& font, int dpi) {
  TemplateFont wanted = font.value_or(TemplateFont{QStringLiteral("Tahoma"), 8, 400, false});
  QString face = InstalledFace(wanted.face);
  QFont result;
  if (!face.isEmpty()) {
    result.setFamily(face);
  } else {
    static bool told = false;
    if (!told) {
      told = true;
      Trace("font \"%s\" and its metric twin are not installed; using \"%s\"\n", qUtf8Printable(wanted.face),
            qUtf8Printable(QFontInfo(result).family()));
    }
  }
  result.setPixelSize(FontPixelHeight(wanted.pointSize, dpi));
  result.setWeight(static_cast<QFont::Weight>(wanted.weight));
  result.setItalic(wanted.italic);
  return result;
}

QSize MeasureBaseUnits(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(QLatin1String(kLetters));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect UnitsToPixels(const QRect& units, QSize base) {
  auto x = [&](int value) { return Round(value * base.width() / 4.0); };
  auto y = [&](int value) { return Round(value * base.height() / 8.0); };
  return {x(units.x()), y(units.y()), x(units.width()), y(units.height())};
}

void DialogFontScaler::Apply(QWidget* dialog, const DialogTemplate& dialogTemplate, int dpi) {
  if (dialog_ != nullptr) Restore();
  // The items' fonts are remembered before the dialog's changes, which they would inherit.
  std::vector<std::pair<QWidget*, const DialogItem*>> found;
  for (const DialogItem& item : dialogTemplate.items) {
    QWidget* child = FindDialogItem(dialog, item.id);
    if (child == nullptr) break;
    found.emplace_back(child, &item);
    itemFonts_.emplace(item.id, child->font());
    itemIds_.push_back(item.id);
  }
  QFont font = TemplateQFont(dialogTemplate.font, dpi);
  dialog_ = dialog;
  dialogFont_ = dialog->font();
  dialog->setFont(font);
  baseUnits_ = MeasureBaseUnits(font);
  dialog->resize(ToPixels(QRect(QPoint(0, 0), dialogTemplate.units)).size());
  for (const auto& [child, item] : found) {
    child->setGeometry(ToPixels(item->units));
    child->setFont(font);
  }
}

void DialogFontScaler::Restore() {
  if (dialog_ != nullptr) {
    dialog_->setFont(dialogFont_);
    for (int id : itemIds_) {
      if (QWidget* child = FindDialogItem(dialog_, id)) child->setFont(itemFonts_.at(id));
    }
  }
  dialog_ = nullptr;
  itemFonts_.clear();
  itemIds_.clear();
}

}  // namespace torvel::panel
