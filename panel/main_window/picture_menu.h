// The main window's context menu: the picture and mode settings as a table (id, text, enabled at
// start, group, the value the item stands for), its marks and its enabling.
//
// Marks: within the tone-mapping, colour-range, pixel-format and EDID-mode groups one item at most is
// marked (a click or a read at open marks one and clears the others); the two mirror items carry
// marks of their own. Nothing is marked at start. Items a model enables stay enabled for the menu's
// whole life, whichever card comes next.
//
// The reads at open run on the session thread (ReadModelMenuState right after the card's name,
// ReadMenuStates after the input states); ShowAtOpen sets the marks from them on the UI thread.
#pragma once

#include <QObject>
#include <span>

class QAction;
class QMenu;
class QWidget;

namespace torvel {
class MyUVCControl;
}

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

// What the reads at open give for the menu. A read that fails leaves the starting value.
struct MenuStates {
  bool readsEdidMode = false;  // the card's model has the EDID-mode items
  int edidMode = 0;
  int toneMapping = 0;
  int colourRange = 0;
};

// Session thread: the EDID mode, for a model that has the EDID-mode items; nothing for the others.
void ReadModelMenuState(MyUVCControl& control, MenuStates& states);
// Session thread: the tone mapping, then the colour range.
void ReadMenuStates(MyUVCControl& control, MenuStates& states);

class PictureMenu : public QObject {
  Q_OBJECT

 public:
  // Builds the menu and opens it at every right click on `window` or any of its controls.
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
  QWidget& window_;
  QMenu* menu_;
};

}  // namespace torvel::panel
