// SPDX-License-Identifier: LGPL-2.1-or-later
// Ties the Advanced Options dialog to the engineering dialog: Ctrl+D there shows it (when hidden) on
// the engineering dialog's card, or on none when that dialog has no card open (nothing is sent while a
// job holds the card or after it left the bus); closing the engineering
// dialog's card hides and unbinds it. The dialog is made hidden now, as a child of `engineering`, so it
// goes (and writes its memory file) when the engineering dialog does, at the program's exit.
#pragma once

namespace torvel {
class DebugOutput;
}

namespace torvel::panel {

class AdvancedOptionsDialog;
class EngineeringDialog;

AdvancedOptionsDialog* AttachAdvancedOptions(EngineeringDialog& engineering, DebugOutput* debugOutput);

}  // namespace torvel::panel
