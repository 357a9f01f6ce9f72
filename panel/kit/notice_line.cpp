// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/notice_line.h"

#include <QCoreApplication>

#include <QAccessible>
#include <QFontMetrics>

namespace torvel::panel {
namespace {

constexpr QColor kFailureColour{150, 28, 28};
constexpr QColor kNoticeColour{43, 58, 85};  // the accent
constexpr int kNoticeLifeMs = 8000;

}  // namespace

NoticeLine::NoticeLine(QWidget* parent) : QLabel(parent) {
  setAccessibleName(QCoreApplication::translate("NoticeLine", "Notice"));
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  fade_.setSingleShot(true);
  fade_.setInterval(kNoticeLifeMs);
  connect(&fade_, &QTimer::timeout, this, &NoticeLine::Clear);
}

void NoticeLine::ShowFailure(const Status& failure) { ShowFailure(QString::fromStdString(failure.reason())); }

void NoticeLine::ShowFailure(const QString& text) {
  QString reason = text;
  if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
  Show(reason, true, true);
}

void NoticeLine::ShowNotice(const QString& text) { Show(text, false, false); }

void NoticeLine::ShowState(const QString& text) { Show(text, false, true); }

void NoticeLine::Clear() {
  fade_.stop();
  text_.clear();
  failure_ = false;
  QLabel::clear();
  setToolTip({});
  setAccessibleName(QCoreApplication::translate("NoticeLine", "Notice"));
  setAccessibleDescription({});
}

void NoticeLine::Show(const QString& text, bool failure, bool lasting) {
  text_ = text;
  failure_ = failure;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, failure ? kFailureColour : kNoticeColour);
  setPalette(colours);
  QFont font = this->font();
  font.setBold(failure);
  setFont(font);
  setToolTip(text);
  setAccessibleName(QCoreApplication::translate("NoticeLine", "Notice: %1").arg(text));
  setAccessibleDescription(text);
  Elide();
  if (lasting) {
    fade_.stop();
  } else {
    fade_.start();
  }
  // A reader announces a change of name; a repeated notice changes nothing, so it is sent anyway.
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void NoticeLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void NoticeLine::Elide() { QLabel::setText(fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width())); }

}  // namespace torvel::panel
