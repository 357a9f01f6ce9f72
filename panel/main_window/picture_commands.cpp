// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_texts.h"
#include "panel/main_window/picture_commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QShortcut>
#include <atomic>

#include "base/trace.h"
#include "panel/dialogs/colour_dialog.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

using namespace main_window;

std::atomic<int> f2Presses{0};

}  // namespace

std::array<std::int16_t, kToneMapSize> ToneMapAfterPresses(int presses) {
  std::array<std::int16_t, kToneMapSize> table{};
  bool identity = presses % 2 == 1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::int16_t>(identity ? i : table.size() - 1 - i);
  }
  return table;
}

int F2PressCount() { return f2Presses.load(); }

PictureCommands::PictureCommands(MainWindow& window, CardCommands& commands)
    : window_(window), commands_(commands), menu_(window), colourDialog_(new ColourDialog(&window)) {
  colourDialog_->hide();
  connect(&menu_, &PictureMenu::chosen, this, &PictureCommands::OnChosen);
  connect(static_cast<QAbstractButton*>(window.Control(kOsdButton)), &QAbstractButton::clicked, this,
          &PictureCommands::ToggleOsd);
  connect(static_cast<QAbstractButton*>(window.Control(kSaveSettingButton)), &QAbstractButton::clicked, this,
          &PictureCommands::SaveSetting);
  // Acts while the main window is the active window, whichever of its controls has the focus.
  new QShortcut(QKeySequence(Qt::Key_F2), &window, this, &PictureCommands::PressF2, Qt::WindowShortcut);
}

PictureCommands::~PictureCommands() {
  Shutdown();
  delete colourDialog_;
}

ColourDialog* PictureCommands::colourDialog() const { return colourDialog_.data(); }

void PictureCommands::Shutdown() {
  if (!colourDialog_) return;
  colourDialog_->Unbind();
  colourDialog_->hide();
}

void PictureCommands::Notice(const char* text) { window_.Notice()->ShowNotice(MainText::tr(text)); }

void PictureCommands::OnChosen(int id) {
  const MenuItemSpec* item = FindMenuItem(id);
  if (item == nullptr) return;
  if (item->group == MenuGroup::Mirror) {
    Mirror(id);
    return;
  }
  if (item->group == MenuGroup::ColourAttributes) {
    colourDialog_->Bind(&commands_);
    colourDialog_->show();
    colourDialog_->raise();
    return;
  }
  if (!commands_.card().open) return;  // the mark has moved; there is no card to tell
  int value = item->value;
  switch (item->group) {
    case MenuGroup::ToneMapping: commands_.SetToneMapping(value != 0); break;
    case MenuGroup::ColourRange: commands_.SetColourRange(value); break;
    case MenuGroup::PixelFormat: commands_.SetNativePixelFormat(value); break;
    case MenuGroup::EdidMode: commands_.SetEdidMode(value); break;
    case MenuGroup::Mirror:
    case MenuGroup::ColourAttributes: break;
  }
}

// The click has toggled the item's mark: switched on, it is the one mirror and the other's mark goes;
// switched off, the preview is unmirrored.
void PictureCommands::Mirror(int id) {
  const MenuItemSpec* item = FindMenuItem(id);
  bool on = menu_.Item(id)->isChecked();
  mirrorMode_ = on ? item->value : 0;
  if (on) menu_.MarkOnly(id);
  SendMirror();
}

void PictureCommands::SendMirror() {
  if (commands_.card().open) commands_.SetMirror(mirrorMode_);
}

// A card opens with a new graph, unmirrored; the mode chosen before (with this card or an earlier
// one, or with none) is sent to it again.
void PictureCommands::ShowAtOpen(int vendorId, int productId, const MenuStates& states) {
  menu_.ShowAtOpen(vendorId, productId, states);
  if (mirrorMode_ != 0) SendMirror();
}

// Without a card the traces still show what would have been done, and the line says there is none.
void PictureCommands::ToggleOsd() {
  if (!commands_.card().open) {
    Trace("QZUVC_GET_OSD   GetOsdState = %d", 0);
    Trace("QZUVC_ENABLE_OSD");
  }
  commands_.ToggleOsd(this, [this](Answer<bool> answer) {
    if (answer.ok())
      Notice(answer.value ? QT_TRANSLATE_NOOP("MainWindow", "OSD on") : QT_TRANSLATE_NOOP("MainWindow", "OSD off"));
  });
}

void PictureCommands::SaveSetting() {
  commands_.SaveSetting(this, [this](const Status& outcome) {
    if (outcome.ok()) Notice(QT_TRANSLATE_NOOP("MainWindow", "Settings saved in the card"));
  });
}

void PictureCommands::PressF2() {
  if (!commands_.card().open) return;
  int presses = ++f2Presses;
  Trace(presses % 2 == 1 ? "ToneMappingTable : 0 => 1024" : "ToneMappingTable : 1024 => 0");
  commands_.WriteToneMap(ToneMapAfterPresses(presses));
}

}  // namespace torvel::panel
