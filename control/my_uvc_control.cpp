#include "control/my_uvc_control.h"

namespace torvel {

MyUVCControl::MyUVCControl(Platform& platform) : platform_(platform) {}

MyUVCControl::~MyUVCControl() = default;

// Capture graphs arrive with the media layer; until then an open card runs no graph, which an open
// allows (register access works without them). The open does not depend on this result.
int MyUVCControl::StartCapture(int /*instanceIndex*/) { return 0; }

}  // namespace torvel
