// SPDX-License-Identifier: LGPL-2.1-or-later
// The notice line of a window: one line of text at the window's foot that says what just happened to
// the card and, above all, why something failed ("Read register 0x30 of 0x55: not readable"). The
// window's fixed texts and message boxes stay where they are; this line adds the reason they lack.
//
// A failure or a state ("No card") stays until the next notice; any other notice fades to nothing
// after a while. A text too long for the line is cut with an ellipsis on screen; the whole text is the
// tool tip and the accessible description, and text() always gives it whole. Its accessible name is
// "Notice: <text>" ("Notice" when clear), announced at every change.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

#include "base/status.h"

namespace torvel::panel {

class NoticeLine : public QLabel {
  Q_OBJECT

 public:
  explicit NoticeLine(QWidget* parent = nullptr);

  // The failure's reason, its first letter upper-case.
  void ShowFailure(const Status& failure);
  void ShowFailure(const QString& text);
  // A plain notice ("OSD on").
  void ShowNotice(const QString& text);
  // A notice of a state that lasts ("No card"): it stays until the next notice, as a failure does.
  void ShowState(const QString& text);
  void Clear();

  // The whole text shown now; empty when the line is clear.
  QString text() const { return text_; }
  bool showsFailure() const { return failure_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Show(const QString& text, bool failure, bool lasting);
  void Elide();

  QString text_;
  bool failure_ = false;
  QTimer fade_;
};

}  // namespace torvel::panel
