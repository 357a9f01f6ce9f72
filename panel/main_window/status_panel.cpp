#include "panel/main_window/status_panel.h"

#include "control/my_uvc_control.h"
#include "graph/sample_meters.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"

namespace torvel::panel {

StatusAtOpen ReadStatusAtOpen(MyUVCControl&) { return {}; }

SignalStatus ReadStatusRefresh(MyUVCControl& control) { return RefreshSignal(control); }

StatusPanel::StatusPanel(MainWindow& window) : window_(window) {}

void StatusPanel::ShowAtOpen(const StatusAtOpen&) {}
void StatusPanel::ShowRefresh(const SignalStatus&) {}
void StatusPanel::Reset() {}
void StatusPanel::ShowLevels(const AudioLevels*) {}
void StatusPanel::SetPictureVisible(bool visible) { window_.Control(kDevicePictureControl)->setVisible(visible); }

}  // namespace torvel::panel
