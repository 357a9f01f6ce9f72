#include "panel/main_window/input_groups.h"

#include "control/my_uvc_control.h"
#include "panel/main_window/held_card.h"
#include "panel/main_window/main_window.h"

namespace torvel::panel {

InputStates ReadInputStates(MyUVCControl&) { return {}; }

InputGroups::InputGroups(MainWindow& window, const HeldCard& card) : window_(window), card_(card) {}

void InputGroups::ShowAtOpen(const InputStates&) {}

}  // namespace torvel::panel
