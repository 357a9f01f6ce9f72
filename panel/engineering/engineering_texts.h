// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's translation context: its tables mark their texts with QT_TRANSLATE_NOOP in
// kTextContext, and its panes ask EngineeringText::tr. Reasons that come from the core stay in English.
#pragma once

#include <QCoreApplication>

namespace torvel::panel::engineering {

struct EngineeringText {
  Q_DECLARE_TR_FUNCTIONS(EngineeringDialog)
};

inline constexpr char kTextContext[] = "EngineeringDialog";

}  // namespace torvel::panel::engineering
