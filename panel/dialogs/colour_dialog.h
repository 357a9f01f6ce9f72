// SPDX-License-Identifier: LGPL-2.1-or-later
// The colour attributes dialog: five sliders 0–255 (brightness, contrast, hue, saturation,
// sharpness) whose value goes to the card each time the mouse lets go of a slider, or a key that
// moved it is released; "Default" sends 128 for all five.
//
// The dialog is modeless and made hidden with the main window; the window binds it to the card it
// holds each time it shows it. Each time it is shown bound to an open card it reads the card's five
// values and starts from them (sliders and labels), so a click never sends a value the card did not
// hold. The binding is to that one open card: once the window closes it (an unplug, a rescan) the
// binding sends nothing, also when another card is opened meanwhile.
//
// UI thread only; device calls are typed calls of the window's CardCommands.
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

class CardCommands;

// A slider that says when a mouse click or drag on it has ended, and when a key that moves it is let go.
class ReleaseSlider : public QSlider {
  Q_OBJECT

 public:
  using QSlider::QSlider;

 signals:
  void mouseReleased();
  void moveKeyReleased();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

class ColourDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ColourDialog(QWidget* parent = nullptr);

  // Binds the dialog to the card `commands` hold now; none when no card is open (or `commands` is
  // null). `commands` must outlive the dialog's binding (Unbind before they go).
  void Bind(CardCommands* commands);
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
  void ReadFromCard();
  bool BoundCardOpen() const;

  DialogFontScaler scaler_;
  std::array<ReleaseSlider*, 5> sliders_{};
  std::array<QLabel*, 5> values_{};
  std::array<QString, 5> texts_;
  QPushButton* defaultButton_ = nullptr;
  CardCommands* commands_ = nullptr;
  std::uint64_t boundGeneration_ = 0;
  bool centred_ = false;
};

}  // namespace torvel::panel
