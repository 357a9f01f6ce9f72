// Video and audio input selection, with the per-model index rules.
#include <algorithm>
#include <chrono>

#include "base/product_ids.h"
#include "base/trace.h"
#include "control/model_rules.h"
#include "control/my_uvc_control.h"
#include "control/bridge/register_map.h"

namespace torvel {
namespace {

using namespace ids;

// Products of VID_A whose HDMI and VGA inputs are the first HDMI and first RGB connector.
constexpr std::uint16_t kConnectorCodedProducts[] = {PID_A22, PID_A21, PID_A01};

// The 4K family numbers its connectors: HDMI is HDMI 1, DisplayPort is HDMI 2, VGA is RGB 1.
struct IndexRemap {
  int from;
  int to;
};
constexpr IndexRemap kFourKFamilyRemap[] = {{2, 4}, {3, 5}, {1, 6}};
constexpr int kHdmiIndex = 2;
constexpr int kVgaIndex = 1;
constexpr int kHdmi1Index = 4;
constexpr int kRgb1Index = 6;

template <std::size_t N>
bool Contains(const std::uint16_t (&list)[N], int value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

constexpr auto kAudioInputSettle = std::chrono::milliseconds(500);

}  // namespace

int MyUVCControl::SetVideoInput(int index) {
  if (NumbersVideoConnectors(vendorId, productId)) {
    for (const IndexRemap& remap : kFourKFamilyRemap) {
      if (index == remap.from) {
        index = remap.to;
        break;
      }
    }
  }
  if (vendorId == VID_A && Contains(kConnectorCodedProducts, productId) &&
      (index == kHdmiIndex || index == kVgaIndex)) {
    index = index == kHdmiIndex ? kHdmi1Index : kRgb1Index;
  } else if (index < 0 || index >= kVideoInputCount) {
    return 1;  // outside the table: nothing to do
  }
  const VideoInputRow& row = kVideoInputs[index];
  if (!WriteRegisterByte(reg::kVideoInput, row.code)) {
    Trace("%s", row.failureTrace.data());
    return 0;
  }
  return 1;
}

int MyUVCControl::SetAudioInput(int value) {
  Trace("MyUVCControl::SetAudioInput : %d ", value);
  if (!Accept("SetAudioInput", value, kAudioInputValues)) return 0;
  Trace("%s", kAudioInputs[value].trace.data());
  if (!WriteRegisterByte(reg::kAudioInput, static_cast<std::uint8_t>(value))) return 0;
  platform_.clock->Sleep(kAudioInputSettle);  // the card switches its audio path meanwhile
  return 1;
}

int MyUVCControl::GetAudioInput(int& value) {
  std::uint8_t input = 0;
  if (!ReadRegister(reg::kAudioInput, &input, 1)) return 0;
  Trace("GetAudioInput : 0x55, 0x08");
  Trace("MyUVCControl::GetAudioInput : %d ", input);
  if (input < kAudioInputCount) value = input;
  return 1;
}

}  // namespace torvel
