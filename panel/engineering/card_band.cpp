// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/card_band.h"
#include "panel/engineering/engineering_texts.h"

#include <QRegularExpression>
#include <QStringList>

namespace torvel::panel {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// "UVC 1 (serial TV000001)", or "UVC 1" for a card without a serial.
QString ShortName(const HandOverTarget& target) {
  QString position = engineering::EngineeringText::tr("UVC %1").arg(target.position + 1);
  QString serial = SerialOfInstanceId(target.deviceId);
  return serial.isEmpty() ? position : engineering::EngineeringText::tr("%1 (serial %2)").arg(position, serial);
}

}  // namespace

QString SerialOfInstanceId(const std::string& instanceId) {
  QString id = QString::fromStdString(instanceId);
  qsizetype slash = id.lastIndexOf(u'\\');
  if (slash < 0) return {};
  QString tail = id.mid(slash + 1);
  static const QRegularExpression portPath(QStringLiteral("^[0-9.\\-]*$"));
  return portPath.match(tail).hasMatch() ? QString() : tail;
}

QString CardBandText(const HandOverTarget& target, const QString& name, CardBandState state) {
  if (state == CardBandState::NoCard) {
    if (target.cardsWaitingForRecovery > 0)
      return engineering::EngineeringText::tr("Card waiting for recovery (FX3 boot loader)");
    return engineering::EngineeringText::tr("UVC %1 · no card open").arg(target.position + 1);
  }
  QStringList parts{engineering::EngineeringText::tr("UVC %1").arg(target.position + 1)};
  if (QString serial = SerialOfInstanceId(target.deviceId); !serial.isEmpty())
    parts << engineering::EngineeringText::tr("serial %1").arg(serial);
  if (!name.isEmpty()) parts << name;
  QString text = parts.join(kSeparator);
  return state == CardBandState::Left ? engineering::EngineeringText::tr("%1 — left the bus").arg(text) : text;
}

QString CardLeftNotice(const HandOverTarget& target) {
  return engineering::EngineeringText::tr("%1 left the bus: nothing is sent until it is back").arg(ShortName(target));
}

QString CardBackNotice(const HandOverTarget& target) {
  return engineering::EngineeringText::tr("%1 is back").arg(ShortName(target));
}

}  // namespace torvel::panel
