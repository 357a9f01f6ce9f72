// SPDX-License-Identifier: LGPL-2.1-or-later
// Read-only edit: an output field that can be selected and copied but not typed into, painted in its
// own text and background colour.
#pragma once

#include <QColor>
#include <QLineEdit>

namespace torvel::panel {

class ReadOnlyEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReadOnlyEdit(QWidget* parent = nullptr);
  void SetColours(const QColor& text, const QColor& background);
};

}  // namespace torvel::panel
