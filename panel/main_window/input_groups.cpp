// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_texts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <iterator>

#include "base/product_ids.h"
#include "control/cards/model_rules.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

using namespace ids;
using namespace main_window;

// The audio buttons whose labels follow the video input.
constexpr std::array<int, 3> kLabelledAudioButtons{kAudioHdmi, kAudioHdmiLineIn, kAudioHdmiMic};
using AudioLabels = std::array<const char*, 3>;
// Slot i of every label set belongs to slot i of kLabelledAudioButtons, so both must keep the same
// order: plain, Line-in, Mic. QT_TRANSLATE_NOOP only marks a text; MainText::tr looks it up when
// it is needed.
constexpr AudioLabels kHdmiLabels{QT_TRANSLATE_NOOP("MainWindow", "HDMI"),
                                  QT_TRANSLATE_NOOP("MainWindow", "HDMI + Line-in"),
                                  QT_TRANSLATE_NOOP("MainWindow", "HDMI + Mic")};

// Read in both directions: by id when a button is clicked, by value when the card's input is
// marked at open. Both must therefore stay unique in the table.
struct AudioButton {
  int id;
  int value;              // the card's audio input code
  const char* debugText;  // written to the debug output before the card is asked
};
constexpr AudioButton kAudioButtons[] = {
    {kAudioHdmi, 0, "EmbeddedAudio\n"},          {kAudioLineIn, 1, "Linein\n"},        {kAudioMic, 2, "Micophone\n"},
    {kAudioHdmiLineIn, 3, "MixEmbededLineIn\n"}, {kAudioHdmiMic, 4, "MixMicophone\n"},
};

// The index is not sent as it stands: VideoInputIndex first passes it through ConnectorCodedInput
// with the card's ids.
struct VideoButton {
  int id;
  int index;
  const AudioLabels* labels;  // null: the audio labels stay as they are
};
constexpr AudioLabels kDviLabels{QT_TRANSLATE_NOOP("MainWindow", "DVI-D"),
                                 QT_TRANSLATE_NOOP("MainWindow", "DVI-D + Line-in"),
                                 QT_TRANSLATE_NOOP("MainWindow", "DVI-D + Mic")};
constexpr AudioLabels kComponentLabels{QT_TRANSLATE_NOOP("MainWindow", "COMPONENT"),
                                       QT_TRANSLATE_NOOP("MainWindow", "COMPONENT + Line-In"),
                                       QT_TRANSLATE_NOOP("MainWindow", "COMPONENT + Mic")};
constexpr AudioLabels kVgaLabels{QT_TRANSLATE_NOOP("MainWindow", "VGA"),
                                 QT_TRANSLATE_NOOP("MainWindow", "VGA + Line-in"),
                                 QT_TRANSLATE_NOOP("MainWindow", "VGA + Mic")};
constexpr AudioLabels kSdiLabels{QT_TRANSLATE_NOOP("MainWindow", "SDI"),
                                 QT_TRANSLATE_NOOP("MainWindow", "SDI + Line-in"),
                                 QT_TRANSLATE_NOOP("MainWindow", "SDI + Mic")};
constexpr AudioLabels kCompositeLabels{QT_TRANSLATE_NOOP("MainWindow", "COMPOSITE"),
                                       QT_TRANSLATE_NOOP("MainWindow", "COMPOSITE + Line-in"),
                                       QT_TRANSLATE_NOOP("MainWindow", "COMPOSITE + Mic")};
constexpr AudioLabels kSVideoLabels{QT_TRANSLATE_NOOP("MainWindow", "S-VIDEO"),
                                    QT_TRANSLATE_NOOP("MainWindow", "S-VIDEO + Line-in"),
                                    QT_TRANSLATE_NOOP("MainWindow", "S-VIDEO + Mic")};
// The row order sets the order of the labels in AudioLabelsOf. DisplayPort and Auto carry no set,
// so choosing Auto after VGA leaves "VGA + Mic" standing.
constexpr VideoButton kVideoButtons[] = {
    {kVideoHdmi, 2, &kHdmiLabels},      {kVideoDvi, 5, &kDviLabels},     {kVideoComponent, 8, &kComponentLabels},
    {kVideoVga, 1, &kVgaLabels},        {kVideoSdi, 10, &kSdiLabels},    {kVideoComposite, 12, &kCompositeLabels},
    {kVideoSVideo, 14, &kSVideoLabels}, {kVideoDisplayPort, 3, nullptr}, {kVideoAuto, 0, nullptr},
};

struct TransferButton {
  int id;
  int mode;  // 1 isochronous, 0 bulk
};
constexpr TransferButton kTransferButtons[] = {{kIsochronous, 1}, {kBulk, 0}};

bool IsArrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are tested.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Returns the first matching row, or null when none fits. The pointer leads into the caller's
// table, here always a constexpr one, so it stays valid after the call.
template <typename Row, std::size_t N, typename Match>
const Row* Find(const Row (&rows)[N], Match match) {
  const Row* found = std::find_if(std::begin(rows), std::end(rows), match);
  return found != std::end(rows) ? found : nullptr;
}

}  // namespace

// Finds the button's slot, then collects that slot from every label set. For kAudioHdmiMic (slot
// 2) this gives eight labels: "HDMI + Mic" for the state at open, then one for each of the seven
// labelling rows, beginning with "HDMI + Mic" again. The repeat is harmless to PrepareAudioRow,
// which only measures the widths.
QStringList AudioLabelsOf(int buttonId) {
  auto slot = std::find(kLabelledAudioButtons.begin(), kLabelledAudioButtons.end(), buttonId);
  if (slot == kLabelledAudioButtons.end()) return {};
  auto at = static_cast<std::size_t>(slot - kLabelledAudioButtons.begin());
  QStringList labels{MainText::tr(kHdmiLabels[at])};
  for (const VideoButton& button : kVideoButtons) {
    if (button.labels != nullptr) labels.append(MainText::tr((*button.labels)[at]));
  }
  return labels;
}

int VideoInputIndex(int buttonId, int vendorId, int productId) {
  const VideoButton* button = Find(kVideoButtons, [&](const VideoButton& row) { return row.id == buttonId; });
  return button != nullptr ? ConnectorCodedInput(vendorId, productId, button->index) : -1;
}

// The window's groups and transfer buttons must exist by now, as they are used without a null
// check. The groups report idClicked for clicks only, so Mark can set a button from code without
// sending anything to the card.
InputGroups::InputGroups(MainWindow& window, CardCommands& commands) : window_(window), commands_(commands) {
  connect(window_.Group(kAudioGroup), &QButtonGroup::idClicked, this, &InputGroups::OnAudioInput);
  connect(window_.Group(kVideoGroup), &QButtonGroup::idClicked, this, &InputGroups::OnVideoInput);
  connect(window_.Group(kTransferGroup), &QButtonGroup::idClicked, this, &InputGroups::OnTransferMode);
  for (const TransferButton& button : kTransferButtons) window_.Control(button.id)->installEventFilter(this);
}

void InputGroups::ShowAtOpen(const InputStates& states) {
  SetAudioLabels(kHdmiLabels.data());
  // An audio code outside the table's 0 to 4 finds no row and leaves the earlier mark in place.
  if (const AudioButton* button =
          Find(kAudioButtons, [&](const AudioButton& row) { return row.value == states.audioInput; })) {
    Mark(button->id);
  }
  // OnTransferMode compares the next click with this value, so it has to be taken from each newly
  // opened card.
  cardIsochronous_ = states.isochronous;
  Mark(states.isochronous ? kIsochronous : kBulk);
}

// The debug text goes out with the call, on the session thread, so that it keeps its place before
// the card's write; the pause after a good write holds the session, not the window.
void InputGroups::OnAudioInput(int buttonId) {
  const AudioButton* button = Find(kAudioButtons, [&](const AudioButton& row) { return row.id == buttonId; });
  if (button == nullptr || !commands_.card().open) return;
  commands_.SetAudioInput(button->value, button->debugText);
}

void InputGroups::OnVideoInput(int buttonId) {
  const VideoButton* button = Find(kVideoButtons, [&](const VideoButton& row) { return row.id == buttonId; });
  if (button == nullptr) return;
  // Done before the check for an open card, so the audio labels follow the video choice even when
  // nothing can be sent.
  if (button->labels != nullptr) {
    SetAudioLabels(button->labels->data());
    window_.update();
  }
  const HeldCard& card = commands_.card();
  if (!card.open) return;
  commands_.SetVideoInput(VideoInputIndex(buttonId, card.vendorId, card.productId));
}

// A mode the card takes resets it: it leaves the bus and returns in the new mode, and the window's
// hotplug handling closes and reopens it. The mode it has already is not sent again.
void InputGroups::OnTransferMode(int buttonId) {
  const TransferButton* button = Find(kTransferButtons, [&](const TransferButton& row) { return row.id == buttonId; });
  if (button == nullptr || !commands_.card().open) return;
  // With the card in isochronous mode, a click on kIsochronous compares true with true and ends
  // here; a click on kBulk compares false with true and goes on.
  if ((button->mode == 1) == cardIsochronous_) return;
  bool isochronous = button->mode == 1;
  // The click has already moved the mark, so the outcome has to settle it. If a bulk card refuses
  // isochronous, cardIsochronous_ stays false and Mark puts the mark back on kBulk; if it accepts,
  // the field changes first and the mark stays where the click put it.
  commands_.SetTransferMode(button->mode, this, [this, isochronous](const Status& outcome) {
    if (outcome.ok()) cardIsochronous_ = isochronous;
    Mark(cardIsochronous_ ? kIsochronous : kBulk);
  });
}

// On the transfer buttons an arrow only moves the focus (a radio group would choose the button it
// lands on, and reset the card); Enter chooses, as Space does.
bool InputGroups::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* button = qobject_cast<QAbstractButton*>(watched);
  // The cast is valid only because other event types have returned above.
  int key = static_cast<QKeyEvent*>(event)->key();
  if (button != nullptr && IsArrow(key)) {
    // The filter sits on just these two buttons, so every arrow key, whatever its direction, leads
    // to the other one.
    int other = DialogItemId(button) == kIsochronous ? kBulk : kIsochronous;
    window_.Control(other)->setFocus(Qt::TabFocusReason);
    // True ends the event here; passed on, the key would reach the radio button's own arrow
    // handling, which also checks the button it moves to.
    return true;
  }
  if (button != nullptr && IsEnter(key)) {
    // click() checks the button and makes the group emit idClicked, so Enter takes the same way
    // through OnTransferMode as the mouse does.
    button->click();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// The pointer must lead to at least as many texts as kLabelledAudioButtons has ids, in the same
// order; no length is passed along.
void InputGroups::SetAudioLabels(const char* const* labels) {
  for (std::size_t i = 0; i < kLabelledAudioButtons.size(); ++i) {
    static_cast<QAbstractButton*>(window_.Control(kLabelledAudioButtons[i]))->setText(MainText::tr(labels[i]));
  }
  // Runs after all the texts are set, because each button's place depends on the widths of those
  // before it.
  window_.LayOutAudioRow();
}

// Marks the button; the group's exclusivity clears the others.
void InputGroups::Mark(int buttonId) { static_cast<QAbstractButton*>(window_.Control(buttonId))->setChecked(true); }

}  // namespace torvel::panel
