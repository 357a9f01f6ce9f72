// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/dialogs/colour_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <iterator>

#include "control/settings_catalogue.h"
#include "panel/dialogs/colour_ids.h"
#include "panel/dialogs/dialog_texts.h"
#include "panel/kit/dialog_template.h"
#include "panel/kit/window_placement.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr int kMiddle = 128;
constexpr int kHighest = kColorAttributeValues.high;

using namespace colour;
using K = ItemKind;
static_assert(std::size(kSliders) == kColourAttributes && std::size(kValues) == kColourAttributes);

// 316 × 103 dialog units in Calibri 11: one row per attribute in the card's order (the row index is the
// attribute SetColour and ReadColour take) — caption, slider and value, the last two named by the
// caption — then the buttons below them on the right.
constexpr auto kItems = std::to_array<TemplateItem>({
    {kCaptions[0], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "BRIGHTNESS"), {7, 8, 62, 10}},
    {kSliders[0], K::Custom, QT_TRANSLATE_NOOP("ColourDialog", "BRIGHTNESS"), {70, 6, 200, 14}, 0, kCaptions[0]},
    {kValues[0], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "0"), {276, 8, 30, 10}, 0, kCaptions[0]},
    {kCaptions[1], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "CONSTRAST"), {7, 23, 62, 10}},
    {kSliders[1], K::Custom, QT_TRANSLATE_NOOP("ColourDialog", "CONSTRAST"), {70, 21, 200, 14}, 0, kCaptions[1]},
    {kValues[1], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "0"), {276, 23, 30, 10}, 0, kCaptions[1]},
    {kCaptions[2], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "HUE"), {7, 38, 62, 10}},
    {kSliders[2], K::Custom, QT_TRANSLATE_NOOP("ColourDialog", "HUE"), {70, 36, 200, 14}, 0, kCaptions[2]},
    {kValues[2], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "0"), {276, 38, 30, 10}, 0, kCaptions[2]},
    {kCaptions[3], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "SATURATION"), {7, 53, 62, 10}},
    {kSliders[3], K::Custom, QT_TRANSLATE_NOOP("ColourDialog", "SATURATION"), {70, 51, 200, 14}, 0, kCaptions[3]},
    {kValues[3], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "0"), {276, 53, 30, 10}, 0, kCaptions[3]},
    {kCaptions[4], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "SHARPNESS"), {7, 68, 62, 10}},
    {kSliders[4], K::Custom, QT_TRANSLATE_NOOP("ColourDialog", "SHARPNESS"), {70, 66, 200, 14}, 0, kCaptions[4]},
    {kValues[4], K::Label, QT_TRANSLATE_NOOP("ColourDialog", "0"), {276, 68, 30, 10}, 0, kCaptions[4]},
    {kDefaultButton, K::Button, QT_TRANSLATE_NOOP("ColourDialog", "Default"), {196, 83, 52, 14}},
    {kCancelButton, K::Button, QT_TRANSLATE_NOOP("ColourDialog", "Cancel"), {254, 83, 52, 14}},
});

DialogSpec ColourDialogSpec() {
  return {QSize(316, 103), TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems, colour::kTextContext};
}

// The keys that move a slider; the value goes out when such a key is let go.
bool MovesSlider(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
  }
}

}  // namespace

void ReleaseSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  emit mouseReleased();
}

// Held down, a key repeats: only its last release sends.
void ReleaseSlider::keyReleaseEvent(QKeyEvent* event) {
  QSlider::keyReleaseEvent(event);
  if (MovesSlider(event->key()) && !event->isAutoRepeat()) emit moveKeyReleased();
}

ColourDialog::ColourDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(ColourText::tr("Set Color Attributes"));
  CreateControls();
  scaler_.Apply(this, ScalerTemplate(ColourDialogSpec()), kDesignDpi);
  setFixedSize(size());
  texts_.fill(QString::number(kHighest));
  TransferTexts();
}

void ColourDialog::CreateControls() {
  DialogItems items = BuildDialogItems(this, ColourDialogSpec(), [](const TemplateItem&, QWidget* dialog) {
    auto* slider = new ReleaseSlider(Qt::Horizontal, dialog);
    slider->setRange(0, kHighest);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
  });
  for (int i = 0; i < kColourAttributes; ++i) {
    ReleaseSlider* slider = items.as<ReleaseSlider>(kSliders[i]);
    connect(slider, &ReleaseSlider::mouseReleased, this, [this, i] { OnReleased(i); });
    connect(slider, &ReleaseSlider::moveKeyReleased, this, [this, i] { OnReleased(i); });
    sliders_[static_cast<std::size_t>(i)] = slider;
    values_[static_cast<std::size_t>(i)] = items.as<QLabel>(kValues[i]);
  }
  defaultButton_ = items.as<QPushButton>(kDefaultButton);
  defaultButton_->setDefault(true);
  defaultButton_->setAutoDefault(true);
  connect(defaultButton_, &QPushButton::clicked, this, &ColourDialog::OnDefault);
  // Hides; nothing is undone.
  connect(items.as<QPushButton>(kCancelButton), &QPushButton::clicked, this, &QDialog::reject);
}

void ColourDialog::Bind(CardCommands* commands) {
  commands_ = commands != nullptr && commands->card().open ? commands : nullptr;
  boundGeneration_ = commands_ != nullptr ? commands_->card().generation : 0;
  if (isVisible()) ReadFromCard();
}

void ColourDialog::Unbind() { Bind(nullptr); }

void ColourDialog::OnReleased(int index) {
  int position = Slider(index)->value();
  if (position <= kHighest) Send(index, position);
  texts_[static_cast<std::size_t>(index)] = QString::number(position);
  TransferTexts();
}

void ColourDialog::OnDefault() {
  for (int i = 0; i < kColourAttributes; ++i) Send(i, kMiddle);
  for (std::size_t i = 0; i < sliders_.size(); ++i) {
    sliders_[i]->setValue(kMiddle);
    texts_[i] = QString::number(kMiddle);
  }
  TransferTexts();
}

bool ColourDialog::BoundCardOpen() const {
  return commands_ != nullptr && commands_->card().open && commands_->card().generation == boundGeneration_;
}

// Only to the card the dialog was bound to, while the window still holds it open.
void ColourDialog::Send(int index, int value) {
  if (!BoundCardOpen()) return;
  commands_->SetColour(index, static_cast<std::uint8_t>(value));
}

// The card's values become the sliders' and the labels'; a failed read leaves them as they were
// (its reason reaches the window's notice line).
void ColourDialog::ReadFromCard() {
  if (!BoundCardOpen()) return;
  commands_->ReadColour(this, [this](Answer<ColourValues> answer) {
    if (!answer.ok()) return;
    for (std::size_t i = 0; i < sliders_.size(); ++i) {
      QSignalBlocker quiet(sliders_[i]);
      sliders_[i]->setValue(answer.value[i]);
      texts_[i] = QString::number(answer.value[i]);
    }
    TransferTexts();
  });
}

void ColourDialog::TransferTexts() {
  for (std::size_t i = 0; i < sliders_.size(); ++i) values_[i]->setText(texts_[i]);
}

// Centred on the desktop the first time it shows; where the user moved it afterwards.
void ColourDialog::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(*this);
  }
  QDialog::showEvent(event);
  ReadFromCard();
}

}  // namespace torvel::panel
