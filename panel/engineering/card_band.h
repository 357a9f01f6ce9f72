// SPDX-License-Identifier: LGPL-2.1-or-later
// The texts that name the card the engineering dialog holds: its title band ("UVC 1 · serial
// TV000001 · 4K Capture") and the notices when it leaves the bus and comes back.
#pragma once

#include <QString>

#include "panel/session/hand_over_target.h"

namespace torvel::panel {

enum class CardBandState { NoCard, Held, Left };

// The serial the card's instance id ends in; "" when it ends in a port path (no serial).
QString SerialOfInstanceId(const std::string& instanceId);

QString CardBandText(const HandOverTarget& target, const QString& name, CardBandState state);
QString CardLeftNotice(const HandOverTarget& target);
QString CardBackNotice(const HandOverTarget& target);

}  // namespace torvel::panel
