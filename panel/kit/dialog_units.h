// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog-unit layout: a dialog described as data (its size and items in dialog units, its font) and the
// font scaler that lays it out in pixels from the font's own measures at a fixed dots-per-inch, as the
// dialog's designer saw it.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

namespace torvel::panel {

struct TemplateFont {
  QString face;
  int pointSize = 8;
  int weight = 400;  // 100 … 900 as in the template
  bool italic = false;
};

struct DialogItem {
  int id = 0;
  QRect units;  // left, top, width, height in dialog units
};

struct DialogTemplate {
  QSize units;                       // the client area in dialog units
  std::optional<TemplateFont> font;  // none: "Tahoma" 8 points, weight 400
  std::vector<DialogItem> items;     // in template order
};

// Marks a child widget as the dialog item `id`, so the scaler can find it.
void SetDialogItemId(QWidget* widget, int id);
int DialogItemId(const QWidget* widget);  // 0 when unmarked
// The first direct child of `dialog` marked `id`; null when none is.
QWidget* FindDialogItem(QWidget* dialog, int id);

// Character height in pixels of a font of `pointSize` at `dpi`: point size × dpi ÷ 72 + 0.5,
// truncated, the sign of the point size dropped (11 points at 96 dpi: 15).
int FontPixelHeight(int pointSize, int dpi);

// The font of the template at `dpi`. A face that is not installed is replaced by its metric twin
// ("Calibri" by "Carlito"); when neither is there, one trace line names what is used instead.
QFont TemplateQFont(const std::optional<TemplateFont>& font, int dpi);

// The dialog base units of a font: width = (width of the 52 letters a–z, A–Z ÷ 26 + 1) ÷ 2 in
// integer arithmetic; height = the font's height in pixels.
QSize MeasureBaseUnits(const QFont& font);

// Dialog units to pixels with given base units, each value rounded to the nearest integer:
// x × width ÷ 4, y × height ÷ 8.
QRect UnitsToPixels(const QRect& units, QSize baseUnits);

class DialogFontScaler {
 public:
  DialogFontScaler() = default;
  ~DialogFontScaler() { Restore(); }
  DialogFontScaler(const DialogFontScaler&) = delete;
  DialogFontScaler& operator=(const DialogFontScaler&) = delete;

  // Gives `dialog` the template's font at `dpi`, sizes it to the template in pixels and moves, sizes
  // and sets the font of each item found among its children, in template order (an item that is not
  // found ends the walk). Restores first when already applied.
  void Apply(QWidget* dialog, const DialogTemplate& dialogTemplate, int dpi);

  // Gives the dialog and its items the fonts they had before Apply back; sizes and places stay.
  void Restore();

  QSize baseUnits() const { return baseUnits_; }
  QRect ToPixels(const QRect& units) const { return UnitsToPixels(units, baseUnits_); }

 private:
  QPointer<QWidget> dialog_;
  QFont dialogFont_;
  std::map<int, QFont> itemFonts_;
  std::vector<int> itemIds_;
  QSize baseUnits_;
};

}  // namespace torvel::panel
