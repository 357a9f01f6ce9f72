// The colour attributes dialog: five sliders 0–255 (brightness, contrast, hue, saturation,
// sharpness) whose value goes to the card each time the mouse lets go of a slider; "Default" sends
// 128 for all five. Keyboard moves send nothing until the next mouse release on that slider.
//
// The dialog is modeless and made hidden with the main window; the window binds it to the card it
// holds each time it shows it. The binding is to that one open card: once the window closes it (an
// unplug, a rescan) the binding sends nothing, also when another card is opened meanwhile. Slider
// positions and value texts persist across hide and show; they are never read back from the card.
//
// UI thread only; device calls go through the held card's session.
#pragma once

#include <QDialog>
#include <QSlider>
#include <QString>
#include <array>
#include <cstdint>

#include "panel/kit/dialog_units.h"

class QLabel;
class QPushButton;

namespace torvel::panel {

struct HeldCard;

// A slider that says when a mouse click or drag on it has ended.
class ReleaseSlider : public QSlider {
  Q_OBJECT

 public:
  using QSlider::QSlider;

 signals:
  void mouseReleased();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class ColourDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ColourDialog(QWidget* parent = nullptr);

  // Binds the dialog to the card `card` holds now; none when no card is open (or `card` is null).
  // `card` must outlive the dialog's binding (Unbind before it goes).
  void Bind(const HeldCard* card);
  void Unbind();

  ReleaseSlider* Slider(int index) const { return sliders_[static_cast<std::size_t>(index)]; }
  QLabel* ValueLabel(int index) const { return values_[static_cast<std::size_t>(index)]; }
  QPushButton* DefaultButton() const { return defaultButton_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void OnReleased(int index);
  void OnDefault();
  void Send(int index, int value);
  void TransferTexts();

  DialogFontScaler scaler_;
  std::array<ReleaseSlider*, 5> sliders_{};
  std::array<QLabel*, 5> values_{};
  std::array<QString, 5> texts_;
  QPushButton* defaultButton_ = nullptr;
  const HeldCard* card_ = nullptr;
  std::uint64_t boundGeneration_ = 0;
  bool centred_ = false;
};

}  // namespace torvel::panel
