// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's context menu: the picture and mode settings as a table (id, text, enabled at
// start, group, the value the item stands for), its marks and its enabling.
//
// Marks: within the tone-mapping, colour-range, pixel-format and EDID-mode groups one item at most is
// marked (a click or a read at open marks one and clears the others); so within the mirror group,
// since the preview mirrors one way at a time. Nothing is marked at start. Items a model enables stay enabled for the
// menu's whole life, whichever card comes next.
//
// The reads at open are CardCommands::ReadAtOpen's; ShowAtOpen sets the marks from them. The mirror
// items are marked by PictureCommands, which knows what the preview does.
#pragma once

#include <QObject>
#include <span>

#include "panel/session/card_reads.h"

class QAction;
class QMenu;
class QWidget;

namespace torvel::panel {

enum class MenuGroup { Mirror, ToneMapping, ColourRange, ColourAttributes, PixelFormat, EdidMode };

struct MenuItemSpec {
  int id;
  const char* text;
  bool enabledAtStart;
  MenuGroup group;
  int value;  // mirror: the mode it switches on; tone mapping: 1 on, 0 off; otherwise the value sent
};

// The items in menu order; a separator stands wherever the group changes.
std::span<const MenuItemSpec> PictureMenuItems();
const MenuItemSpec* FindMenuItem(int id);

class PictureMenu : public QObject {
  Q_OBJECT

 public:
  // Builds the menu and opens it at every right click on `window` or any of its controls, and at the
  // Menu key and Shift+F10.
  explicit PictureMenu(QWidget& window);
  ~PictureMenu() override;

  QMenu& menu() const { return *menu_; }
  QAction* Item(int id) const;

  // The model's enabling, its EDID-mode mark, and the tone-mapping and colour-range marks.
  void ShowAtOpen(int vendorId, int productId, const MenuStates& states);
  // Marks `id` and clears the other items of its group.
  void MarkOnly(int id);

 signals:
  // An item was chosen (its own mark already moved for a mirror item, not for the others).
  void chosen(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PopUpAtFocus();

  QWidget& window_;
  QMenu* menu_;
};

}  // namespace torvel::panel
