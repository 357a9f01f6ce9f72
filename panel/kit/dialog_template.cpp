// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/dialog_template.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "panel/kit/accessible_groups.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/read_only_edit.h"
#include "panel/kit/text_progress_bar.h"

namespace torvel::panel {
namespace {

QWidget* MakeItem(const TemplateItem& item, const QString& text, QWidget* dialog, const CustomItemMaker& custom) {
  switch (item.kind) {
    case ItemKind::Label: return new QLabel(text, dialog);
    case ItemKind::ColouredLabel: return new ColouredLabel(text, dialog);
    case ItemKind::Edit: return new QLineEdit(text, dialog);
    case ItemKind::ReadOnlyEdit: return new ReadOnlyEdit(dialog);
    case ItemKind::Log: {
      auto* log = new QPlainTextEdit(dialog);
      log->setReadOnly(true);
      return log;
    }
    case ItemKind::Radio: return new GroupRadioButton(text, dialog);
    case ItemKind::Progress: return new TextProgressBar(dialog);
    case ItemKind::Button: {
      auto* button = new QPushButton(text, dialog);
      button->setAutoDefault(false);  // Enter is the dialog's to give meaning to
      return button;
    }
    case ItemKind::GroupBox: return new QGroupBox(text, dialog);
    case ItemKind::Slider: return new QSlider(Qt::Horizontal, dialog);
    case ItemKind::Custom: return custom ? custom(item, dialog) : nullptr;
  }
  return nullptr;
}

}  // namespace

QString ItemText(const DialogSpec& spec, const TemplateItem& item) {
  return QCoreApplication::translate(spec.context, item.text);
}

DialogTemplate ScalerTemplate(const DialogSpec& spec) {
  DialogTemplate layout;
  layout.units = spec.units;
  layout.font = spec.font;
  for (const TemplateItem& item : spec.items) {
    if (!item.units.isEmpty()) layout.items.push_back({item.id, item.units});
  }
  return layout;
}

QWidget* DialogItems::at(int id) const {
  auto found = widgets_.find(id);
  return found != widgets_.end() ? found->second : nullptr;
}

QButtonGroup* DialogItems::group(int firstId) const {
  auto found = groups_.find(firstId);
  return found != groups_.end() ? found->second : nullptr;
}

DialogItems BuildDialogItems(QWidget* dialog, const DialogSpec& spec, const CustomItemMaker& custom) {
  DialogItems items;
  for (const TemplateItem& item : spec.items) {
    QString text = ItemText(spec, item);
    QWidget* widget = MakeItem(item, text, dialog, custom);
    if (widget == nullptr) continue;
    SetDialogItemId(widget, item.id);
    widget->setAccessibleName(text);
    widget->setEnabled(item.enabled);
    if (!item.visible) widget->hide();
    if (item.kind == ItemKind::Radio) {
      QButtonGroup*& group = items.GroupSlot(item.group != 0 ? item.group : item.id);
      if (group == nullptr) group = new QButtonGroup(dialog);
      group->addButton(static_cast<QRadioButton*>(widget), item.id);
    }
    items.Add(item.id, widget);
  }
  for (const TemplateItem& item : spec.items) {
    QWidget* named = items.at(item.id);
    QWidget* label = item.namedBy != 0 ? items.at(item.namedBy) : nullptr;
    if (named != nullptr && label != nullptr) named->setAccessibleName(label->accessibleName());
  }
  return items;
}

}  // namespace torvel::panel
