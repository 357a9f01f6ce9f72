#include "panel/dialogs/colour_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "panel/kit/dialog_units.h"
#include "panel/kit/window_placement.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr int kMiddle = 128;
constexpr int kHighest = 255;

struct Setting {
  const char* label;
  int labelId;  // the caption has no id of its own in the template; this one only places it
  int sliderId;
  int valueId;
};
// In the card's order: the row index is the attribute SetColour and ReadColour take.
constexpr std::array<Setting, kColourAttributes> kSettings{{
    {"BRIGHTNESS", 2001, 1088, 1093},
    {"CONSTRAST", 2002, 1089, 1094},
    {"HUE", 2003, 1090, 1095},
    {"SATURATION", 2004, 1091, 1096},
    {"SHARPNESS", 2005, 1092, 1097},
}};

// The keys that move a slider; the value goes out when such a key is let go.
bool MovesSlider(int key) {
  switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      return true;
    default:
      return false;
  }
}
constexpr int kDefaultId = 1;
constexpr int kCancelId = 2;

// 316 × 103 dialog units in Calibri 11: one row per setting, the buttons below them on the right.
DialogTemplate ColourTemplate() {
  DialogTemplate layout;
  layout.units = QSize(316, 103);
  layout.font = TemplateFont{QStringLiteral("Calibri"), 11, 400, false};
  for (int row = 0; row < static_cast<int>(kSettings.size()); ++row) {
    int top = 6 + row * 15;
    const Setting& setting = kSettings[static_cast<std::size_t>(row)];
    layout.items.push_back({setting.labelId, QRect(7, top + 2, 62, 10)});
    layout.items.push_back({setting.sliderId, QRect(70, top, 200, 14)});
    layout.items.push_back({setting.valueId, QRect(276, top + 2, 30, 10)});
  }
  layout.items.push_back({kDefaultId, QRect(196, 83, 52, 14)});
  layout.items.push_back({kCancelId, QRect(254, 83, 52, 14)});
  return layout;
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
  setWindowTitle(QStringLiteral("Set Color Attributes"));
  CreateControls();
  scaler_.Apply(this, ColourTemplate(), kDesignDpi);
  setFixedSize(size());
  texts_.fill(QString::number(kHighest));
  TransferTexts();
}

void ColourDialog::CreateControls() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    auto* caption = new QLabel(QString::fromUtf8(setting.label), this);
    SetDialogItemId(caption, setting.labelId);
    auto* slider = new ReleaseSlider(Qt::Horizontal, this);
    slider->setRange(0, kHighest);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setAccessibleName(QString::fromUtf8(setting.label));
    SetDialogItemId(slider, setting.sliderId);
    int index = static_cast<int>(i);
    connect(slider, &ReleaseSlider::mouseReleased, this, [this, index] { OnReleased(index); });
    connect(slider, &ReleaseSlider::moveKeyReleased, this, [this, index] { OnReleased(index); });
    auto* value = new QLabel(QStringLiteral("0"), this);
    SetDialogItemId(value, setting.valueId);
    sliders_[i] = slider;
    values_[i] = value;
  }
  defaultButton_ = new QPushButton(QStringLiteral("Default"), this);
  defaultButton_->setDefault(true);
  defaultButton_->setAutoDefault(true);
  SetDialogItemId(defaultButton_, kDefaultId);
  connect(defaultButton_, &QPushButton::clicked, this, &ColourDialog::OnDefault);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setAutoDefault(false);
  SetDialogItemId(cancel, kCancelId);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // hides; nothing is undone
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
  for (int i = 0; i < static_cast<int>(kSettings.size()); ++i) Send(i, kMiddle);
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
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
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
      QSignalBlocker quiet(sliders_[i]);
      sliders_[i]->setValue(answer.value[i]);
      texts_[i] = QString::number(answer.value[i]);
    }
    TransferTexts();
  });
}

void ColourDialog::TransferTexts() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) values_[i]->setText(texts_[i]);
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
