// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/card_reads.h"

#include <algorithm>
#include <iterator>

#include "base/product_ids.h"
#include "control/bridge/register_map.h"
#include "control/cards/card_catalogue.h"
#include "control/device_status.h"
#include "control/my_uvc_control.h"
#include "panel/session/card_reads_session.h"
#include "panel/session/scan_table.h"

namespace torvel::panel {
namespace {

using namespace ids;

static_assert(kVersionBlockBytes == kVersionBlockLength);

// Keeps a read's reason when it failed; the read's outputs keep their starting values.
void Note(int result, MyUVCControl& control, const char* read, FailedReads& failed) {
  if (result == 1) return;
  Status last = control.LastStatus();
  failed.push_back(last.ok() ? Status::Failure(std::string(read) + ": the card did not answer") : last.InStep(read));
}

}  // namespace

FoundCards ScanForCards(MyUVCControl& control) {
  std::vector<QZUVC_DEVICE_INFO> usbDevices;
  control.EnumerateUsbDevices(usbDevices, kScanTable);  // the USB-level count is not used
  FoundCards found;
  for (const CaptureCard& card : CaptureCards(control.platform())) found.deviceIds.emplace_back(card.info.DeviceID);
  found.waitingForRecovery = CountCardsWaitingForRecovery(control.platform());
  return found;
}

// The card is asked in this order. The HID strings may be absent from a card: an empty one is no failure.
StatusAtOpen ReadStatusAtOpen(MyUVCControl& control, FailedReads& failed,
                              const std::function<void(MyUVCControl&)>& afterName) {
  StatusAtOpen read;
  control.GetHidManufacturerString(read.manufacturer);
  control.GetHidProductString(read.productName);
  if (afterName) afterName(control);
  Note(control.GetFirmwareVer(read.firmwareWord), control, "read the firmware version", failed);
  std::array<std::uint8_t, kVersionBlockLength> block{};
  int versions = control.ReadI2cData(block.data(), kControllerAddress, reg::kVersion, kVersionBlockLength);
  if (versions == 1) read.versionBlock = block;
  Note(versions, control, "read the DisplayPort version", failed);
  read.vendorId = control.VendorId();
  read.productId = control.ProductId();
  read.carriesXo3 = CarriesXo3(read.vendorId, read.productId);
  if (read.carriesXo3) {
    std::uint8_t xo3 = 0;
    int answered = control.GetFirmwareVerFpgaXO3(xo3);
    if (answered == 1) read.xo3Version = xo3;
    Note(answered, control, "read the XO3 version", failed);
  }
  if (Status signal = ReadSignalRefresh(control, read.signal); !signal.ok()) failed.push_back(signal);
  return read;
}

InputStates ReadInputStates(MyUVCControl& control, FailedReads& failed) {
  InputStates states;
  // A card answering outside the five inputs leaves the start value, which then leaves the marks;
  // a read that fails counts as the first input.
  states.audioInput = kUnknownAudioInput;
  int audio = control.GetAudioInput(states.audioInput);
  if (audio != 1) states.audioInput = 0;
  Note(audio, control, "read the audio input", failed);
  Note(control.GetTransferMode(states.isochronous), control, "read the transfer mode", failed);
  return states;
}

// A failed read leaves 0: the default EDID mode.
void ReadModelMenuState(MyUVCControl& control, MenuStates& states, FailedReads& failed) {
  const ModelMenuRule* rule = ModelMenuRuleOf(control.VendorId(), control.ProductId());
  states.readsEdidMode = rule != nullptr && rule->items == ModelItems::EdidMode;
  if (!states.readsEdidMode) return;
  std::uint8_t mode = 0;
  int read = control.GetEdidMode(mode);
  if (read == 1) states.edidMode = mode;
  Note(read, control, "read the EDID mode", failed);
}

// A failed read leaves 0: tone mapping off, the even colour range.
void ReadMenuStates(MyUVCControl& control, MenuStates& states, FailedReads& failed) {
  std::uint8_t toneMapping = 0;
  int read = control.GetHdrToSdrToneMapping(toneMapping);
  if (read == 1) states.toneMapping = toneMapping;
  Note(read, control, "read the tone mapping", failed);
  std::uint8_t range = 0;
  read = control.GetColorRange(range);
  if (read == 1) states.colourRange = range;
  Note(read, control, "read the colour range", failed);
}

CardAtOpen ReadCardAtOpen(MyUVCControl& control) {
  CardAtOpen card;
  card.status = ReadStatusAtOpen(control, card.failedReads,
                                 [&](MyUVCControl& c) { ReadModelMenuState(c, card.menu, card.failedReads); });
  card.inputs = ReadInputStates(control, card.failedReads);
  ReadMenuStates(control, card.menu, card.failedReads);
  return card;
}

Status ReadSignalRefresh(MyUVCControl& control, SignalStatus& signal) {
  SignalReading reading = ReadSignal(control);
  signal = reading.signal.value_or(SignalStatus{});
  if (reading.signal) return Status::Ok();
  return Status::Failure("read the signal status: " + reading.failure);
}

}  // namespace torvel::panel
