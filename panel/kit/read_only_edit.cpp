// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/read_only_edit.h"

namespace torvel::panel {

ReadOnlyEdit::ReadOnlyEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFrame(true);
}

void ReadOnlyEdit::SetColours(const QColor& text, const QColor& background) {
  QPalette colours = palette();
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::Base, background);
  setPalette(colours);
}

}  // namespace torvel::panel
