// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_texts.h"
#include "panel/main_window/picture_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <array>
#include <iterator>

#include "panel/main_window/main_window_ids.h"

namespace torvel::panel {
namespace {

using namespace main_window;
using G = MenuGroup;

constexpr MenuItemSpec kItems[] = {
    {kMenuFlipHorizontally, QT_TRANSLATE_NOOP("MainWindow", "Flip Horizontally"), true, G::Mirror, 1},
    {kMenuFlipVertically, QT_TRANSLATE_NOOP("MainWindow", "Flip Vertically"), true, G::Mirror, 2},
    {kMenuToneMappingOn, QT_TRANSLATE_NOOP("MainWindow", "Enable HDR to SDR tone mapping"), true, G::ToneMapping, 1},
    {kMenuToneMappingOff, QT_TRANSLATE_NOOP("MainWindow", "Disable HDR to SDR tone mapping"), true, G::ToneMapping, 0},
    {kMenuRangeEven, QT_TRANSLATE_NOOP("MainWindow", "Set color range : even"), true, G::ColourRange, 0},
    {kMenuRangeExpand, QT_TRANSLATE_NOOP("MainWindow", "Set color range : expand"), true, G::ColourRange, 1},
    {kMenuRangeShrink, QT_TRANSLATE_NOOP("MainWindow", "Set color range : shrink"), true, G::ColourRange, 2},
    {kMenuColourAttributes, QT_TRANSLATE_NOOP("MainWindow", "Set color attributes"), true, G::ColourAttributes, 0},
    {kMenuPixelFormatQsd, QT_TRANSLATE_NOOP("MainWindow", "Native pixel format : QSD"), false, G::PixelFormat, 0},
    {kMenuPixelFormat2si, QT_TRANSLATE_NOOP("MainWindow", "Native pixel format : 2SI"), false, G::PixelFormat, 1},
    {kMenuEdidDefault, QT_TRANSLATE_NOOP("MainWindow", "Select EDID mode : default"), false, G::EdidMode, 0},
    {kMenuEdidPassThrough, QT_TRANSLATE_NOOP("MainWindow", "Select EDID mode : pass through monitor"), false,
     G::EdidMode, 1},
    {kMenuEdidMerged, QT_TRANSLATE_NOOP("MainWindow", "Select EDID mode : merged both"), false, G::EdidMode, 2},
};

// The menu group a model's own items make up.
MenuGroup GroupOf(ModelItems items) { return items == ModelItems::PixelFormat ? G::PixelFormat : G::EdidMode; }

// The item of `group` that stands for `value`; null for a value none stands for.
const MenuItemSpec* ItemFor(MenuGroup group, int value) {
  auto found = std::find_if(std::begin(kItems), std::end(kItems),
                            [&](const MenuItemSpec& item) { return item.group == group && item.value == value; });
  return found != std::end(kItems) ? found : nullptr;
}

bool IsMenuKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

}  // namespace

std::span<const MenuItemSpec> PictureMenuItems() { return kItems; }

const MenuItemSpec* FindMenuItem(int id) {
  auto found =
      std::find_if(std::begin(kItems), std::end(kItems), [&](const MenuItemSpec& item) { return item.id == id; });
  return found != std::end(kItems) ? found : nullptr;
}

PictureMenu::PictureMenu(QWidget& window) : window_(window), menu_(new QMenu(&window)) {
  menu_->setObjectName(QStringLiteral("pictureMenu"));
  const MenuItemSpec* previous = nullptr;
  for (const MenuItemSpec& spec : kItems) {
    if (previous != nullptr && previous->group != spec.group) menu_->addSeparator();
    previous = &spec;
    QAction* item = menu_->addAction(MainText::tr(spec.text));
    item->setData(spec.id);
    item->setEnabled(spec.enabledAtStart);
    item->setCheckable(spec.group != G::ColourAttributes);
    int id = spec.id;
    bool mirror = spec.group == G::Mirror;
    connect(item, &QAction::triggered, this, [this, id, mirror] {
      if (!mirror) MarkOnly(id);  // a mirror item's mark is set by whoever mirrors the preview
      emit chosen(id);
    });
  }
  window_.installEventFilter(this);
}

PictureMenu::~PictureMenu() = default;

QAction* PictureMenu::Item(int id) const {
  for (QAction* item : menu_->actions()) {
    if (!item->isSeparator() && item->data().toInt() == id) return item;
  }
  return nullptr;
}

void PictureMenu::MarkOnly(int id) {
  const MenuItemSpec* marked = FindMenuItem(id);
  if (marked == nullptr) return;
  for (const MenuItemSpec& spec : kItems) {
    if (spec.group == marked->group) Item(spec.id)->setChecked(spec.id == id);
  }
}

void PictureMenu::ShowAtOpen(int vendorId, int productId, const MenuStates& states) {
  if (const ModelMenuRule* rule = ModelMenuRuleOf(vendorId, productId)) {
    for (const MenuItemSpec& spec : kItems) {
      if (spec.group == GroupOf(rule->items)) Item(spec.id)->setEnabled(true);
    }
  }
  // A value no item stands for leaves the marks as they are.
  if (states.readsEdidMode) {
    if (const MenuItemSpec* item = ItemFor(G::EdidMode, states.edidMode)) MarkOnly(item->id);
  }
  MarkOnly(states.toneMapping != 0 ? kMenuToneMappingOn : kMenuToneMappingOff);
  if (const MenuItemSpec* item = ItemFor(G::ColourRange, states.colourRange)) MarkOnly(item->id);
}

// A right click anywhere on the window reaches it here (a control passes it on to the window), and
// so do the Menu key and Shift+F10 that no control took: the menu then opens over the control with
// the focus, where the person's attention is.
bool PictureMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress && IsMenuKey(*static_cast<QKeyEvent*>(event))) {
    PopUpAtFocus();
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* request = static_cast<QContextMenuEvent*>(event);
    if (request->reason() == QContextMenuEvent::Keyboard) {
      PopUpAtFocus();
    } else if (window_.rect().contains(window_.mapFromGlobal(request->globalPos()))) {
      menu_->popup(request->globalPos());
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void PictureMenu::PopUpAtFocus() {
  QWidget* focus = window_.focusWidget();
  QWidget* anchor = focus != nullptr && window_.isAncestorOf(focus) ? focus : &window_;
  menu_->popup(anchor->mapToGlobal(anchor->rect().center()));
}

}  // namespace torvel::panel
