#include "panel/main_window/picture_commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QShortcut>
#include <atomic>

#include "base/trace.h"
#include "panel/dialogs/colour_dialog.h"
#include "panel/session/held_card.h"
#include "panel/main_window/main_window.h"
#include "panel/session/device_session.h"

namespace torvel::panel {
namespace {

constexpr int kOsdButton = 1079;
constexpr int kSaveSettingButton = 1080;

std::atomic<int> f2Presses{0};

}  // namespace

std::array<std::int16_t, kToneMapEntries> ToneMapAfterPresses(int presses) {
  std::array<std::int16_t, kToneMapEntries> table{};
  bool identity = presses % 2 == 1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::int16_t>(identity ? i : table.size() - 1 - i);
  }
  return table;
}

int F2PressCount() { return f2Presses.load(); }

PictureCommands::PictureCommands(MainWindow& window, const HeldCard& card)
    : card_(card), menu_(window), colourDialog_(new ColourDialog(&window)) {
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

template <typename Work>
void PictureCommands::SendToCard(Work work) {
  if (!card_.open || card_.session == nullptr) return;
  card_.session->Post(std::move(work));
}

void PictureCommands::OnChosen(int id) {
  const MenuItemSpec* item = FindMenuItem(id);
  if (item == nullptr) return;
  int value = item->value;
  switch (item->group) {
    case MenuGroup::Mirror:
      Mirror(id);
      break;
    case MenuGroup::ToneMapping:
      SendToCard([on = value != 0](MyUVCControl& control) { return control.SetHdrToSdrToneMapping(on); });
      break;
    case MenuGroup::ColourRange:
      SendToCard([value](MyUVCControl& control) { return control.SetColorRange(value); });
      break;
    case MenuGroup::PixelFormat:
      SendToCard([value](MyUVCControl& control) { return control.SetNativePixelFormat(value); });
      break;
    case MenuGroup::EdidMode:
      SendToCard([value](MyUVCControl& control) { return control.SetEdidMode(value); });
      break;
    case MenuGroup::ColourAttributes:
      colourDialog_->Bind(&card_);
      colourDialog_->show();
      colourDialog_->raise();
      break;
  }
}

// The item's mark has toggled with the click; the graph gets this item's mode or none.
void PictureCommands::Mirror(int id) {
  const MenuItemSpec* item = FindMenuItem(id);
  mirrorMode_ = menu_.Item(id)->isChecked() ? item->value : 0;
  SendMirror();
}

void PictureCommands::SendMirror() {
  SendToCard([mode = mirrorMode_](MyUVCControl& control) { return control.VideoGraph().SetMirror(mode); });
}

// A card opens with a new graph, unmirrored; the mode chosen before (with this card or an earlier
// one, or with none) is sent to it again.
void PictureCommands::ShowAtOpen(int vendorId, int productId, const MenuStates& states) {
  menu_.ShowAtOpen(vendorId, productId, states);
  if (mirrorMode_ != 0) SendMirror();
}

// Read, then the opposite, in one call so that nothing comes between them on the wire. Without a card
// the traces still show what would have been done.
void PictureCommands::ToggleOsd() {
  auto toggle = [](MyUVCControl* control) {
    int state = 0;
    if (control != nullptr) control->GetOsdState(state);  // keeps only 0 and 1
    Trace("QZUVC_GET_OSD   GetOsdState = %d", state);
    if (state != 0) {
      if (control != nullptr) control->DisableOsd();
      Trace("QZUVC_DISABLE_OSD");
    } else {
      if (control != nullptr) control->EnableOsd();
      Trace("QZUVC_ENABLE_OSD");
    }
    return 1;
  };
  if (!card_.open || card_.session == nullptr) {
    toggle(nullptr);
    return;
  }
  card_.session->Post([toggle](MyUVCControl& control) { return toggle(&control); });
}

void PictureCommands::SaveSetting() {
  SendToCard([](MyUVCControl& control) { return control.SaveSetting(); });
}

void PictureCommands::PressF2() {
  if (!card_.open || card_.session == nullptr) return;
  int presses = ++f2Presses;
  Trace(presses % 2 == 1 ? "ToneMappingTable : 0 => 1024" : "ToneMappingTable : 1024 => 0");
  card_.session->Post([table = ToneMapAfterPresses(presses)](MyUVCControl& control) {
    return control.WriteToneMappingTable(table);
  });
}

}  // namespace torvel::panel
