// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings dialogs' translation contexts, one per dialog: their tables mark their texts with
// QT_TRANSLATE_NOOP in the dialog's kTextContext, and their code asks its *Text::tr. Reasons that
// come from the core stay in English.
#pragma once

#include <QCoreApplication>

namespace torvel::panel {

struct AdvancedText {
  Q_DECLARE_TR_FUNCTIONS(AdvancedOptionsDialog)
};

struct ColourText {
  Q_DECLARE_TR_FUNCTIONS(ColourDialog)
};

namespace advanced_options {
inline constexpr char kTextContext[] = "AdvancedOptionsDialog";
}  // namespace advanced_options

namespace colour {
inline constexpr char kTextContext[] = "ColourDialog";
}  // namespace colour

}  // namespace torvel::panel
