// SPDX-License-Identifier: LGPL-2.1-or-later
// Video and audio input selection, with the per-model index rules.
#include <chrono>

#include "base/product_ids.h"
#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/cards/model_rules.h"
#include "control/my_uvc_control.h"
#include "control/settings_catalogue.h"

namespace torvel {
namespace {

using namespace ids;

// Selects the card's video and audio inputs by writing one register byte each, and reads the audio
// input back. A video index is first translated for the card's model and then looked up in a table
// for the code to write, while an audio value is written as it is. The audio path needs this pause
// after a switch, so SetAudioInput returns only once it is over.
constexpr auto kAudioInputSettle = std::chrono::milliseconds(500);

}  // namespace

int MyUVCControl::SetVideoInput(int index) {
  index = NumberedConnectorInput(vendorId, productId, index);
  // The second rule works on the result of the first, and the range check must follow both,
  // because it is the translated index that selects the row in kVideoInputs.
  index = ConnectorCodedInput(vendorId, productId, index);
  if (!kVideoInputValues.Contains(index)) return 1;  // outside the table: nothing to do
  const VideoInputRow& row = kVideoInputs[index];
  if (!WriteRegisterByte(reg::kVideoInput, row.code)) {
    Trace("%s", row.failureTrace.data());
    return 0;
  }
  return 1;
}

int MyUVCControl::SetAudioInput(int value) {
  Trace("MyUVCControl::SetAudioInput : %d ", value);
  // Accept has to come before the next trace, which uses value as an index into kAudioInputs.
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
  // An input beyond the table leaves value as it was while the call still returns 1.
  if (input < kAudioInputCount) value = input;
  return 1;
}

}  // namespace torvel
