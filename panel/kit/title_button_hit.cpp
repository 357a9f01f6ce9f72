// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/title_button_hit.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>

namespace torvel::panel {
namespace {

// Watches the presses that reach the window itself (where no control lies) inside the area.
class HitArea : public QObject {
 public:
  HitArea(QAbstractButton& button, const QRect& area) : QObject(&button), button_(&button), area_(area) {
    button.parentWidget()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (button_ == nullptr || watched != button_->parentWidget()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: return Press(*static_cast<QMouseEvent*>(event));
      case QEvent::MouseMove: return Move(*static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonRelease: return Release(*static_cast<QMouseEvent*>(event));
      default: return false;
    }
  }

 private:
  bool Inside(const QMouseEvent& event) const { return area_.contains(event.position().toPoint()); }

  bool Press(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !Inside(event) || !button_->isEnabled()) return false;
    pressed_ = true;
    button_->setDown(true);
    return true;
  }

  // Leaving the area while held lets the button go up, as on the button itself.
  bool Move(const QMouseEvent& event) {
    if (!pressed_) return false;
    button_->setDown(Inside(event));
    return true;
  }

  bool Release(const QMouseEvent& event) {
    if (!pressed_ || event.button() != Qt::LeftButton) return false;
    pressed_ = false;
    button_->setDown(false);
    if (Inside(event)) button_->click();
    return true;
  }

  QPointer<QAbstractButton> button_;
  QRect area_;
  bool pressed_ = false;
};

}  // namespace

void GrowHitArea(QAbstractButton& button, const QRect& area) { new HitArea(button, area); }

void GrowTitleButtons(QAbstractButton& minimise, QAbstractButton& close) {
  int edge = close.geometry().left();  // the pixels left of it are minimise's
  GrowHitArea(minimise, QRect(edge - kMinimiseHitWidth, 0, kMinimiseHitWidth, kTitleHitHeight));
  GrowHitArea(close, QRect(edge, 0, close.geometry().right() + 1 - edge, kTitleHitHeight));
}

}  // namespace torvel::panel
