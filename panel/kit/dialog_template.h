// SPDX-License-Identifier: LGPL-2.1-or-later
// One way to describe a dialog as data and to make its controls: every window of the panel (the main
// window, the engineering dialog, Advanced Options, the colour dialog) is a table of items — id,
// kind, text, place in dialog units — read by one factory, and its ids live in one `*_ids.h` header
// that code and tests share. The font scaler (dialog_units.h) then lays the items out.
#pragma once

#include <QButtonGroup>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <span>

#include "panel/kit/dialog_units.h"

namespace torvel::panel {

enum class ItemKind {
  Label,          // a plain caption
  ColouredLabel,  // a caption or value drawn in given colours (status fields)
  Edit,           // a field the person types into
  ReadOnlyEdit,   // a field that shows a value
  Log,            // a multi-line read-only text
  Radio,          // one button of a radio group (TemplateItem::group)
  Progress,       // a progress bar with its text
  Button,         // a push button with a text
  GroupBox,       // a frame with a caption
  Slider,         // a horizontal slider
  Custom,         // made by the dialog itself (a picture, a preview): the factory's `custom` hook
};

struct TemplateItem {
  int id = 0;
  ItemKind kind = ItemKind::Label;
  const char* text = "";
  QRect units;      // left, top, width, height in dialog units; empty: placed by the dialog itself
  int group = 0;    // radios: the id of the group's first button
  int namedBy = 0;  // the item whose text is this one's accessible name (a label before a field)
  bool enabled = true;
  bool visible = true;
};

struct DialogSpec {
  QSize units;                          // the client area in dialog units
  std::optional<TemplateFont> font;     // none: "Tahoma" 8 points
  std::span<const TemplateItem> items;  // in template order
  // The translation context of the window: item texts are marked with QT_TRANSLATE_NOOP in it at the
  // table and translated where the controls are made.
  const char* context = "";
};

// An item's text as the person reads it: translated in the window's context.
QString ItemText(const DialogSpec& spec, const TemplateItem& item);

// The template the font scaler lays out: every item that has a place, in table order.
DialogTemplate ScalerTemplate(const DialogSpec& spec);

// The controls the factory made, by id, and the radio groups by the id of their first button.
class DialogItems {
 public:
  QWidget* at(int id) const;               // null when there is none
  QButtonGroup* group(int firstId) const;  // null when there is none
  template <typename Widget>
  Widget* as(int id) const {
    return qobject_cast<Widget*>(at(id));
  }
  const std::map<int, QWidget*>& all() const { return widgets_; }
  void Add(int id, QWidget* widget) { widgets_[id] = widget; }
  QButtonGroup*& GroupSlot(int firstId) { return groups_[firstId]; }

 private:
  std::map<int, QWidget*> widgets_;
  std::map<int, QButtonGroup*> groups_;
};

// Makes one child of `dialog` for each item of the table, marked with its id for the scaler, with
// its text, its accessible name (its own text, or that of the item named by `namedBy`), its
// enabled and visible states and, for radios, its group. `custom` makes the Custom items.
using CustomItemMaker = std::function<QWidget*(const TemplateItem& item, QWidget* dialog)>;
DialogItems BuildDialogItems(QWidget* dialog, const DialogSpec& spec, const CustomItemMaker& custom = {});

}  // namespace torvel::panel
