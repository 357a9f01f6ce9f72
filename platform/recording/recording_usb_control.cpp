// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB control seam, recorded: the counts and opens asked for, and every control transfer with
// what it moved.
#include "base/hex.h"
#include "platform/recording/recording_decorators.h"

namespace torvel::recording {
namespace {

using json = nlohmann::ordered_json;

// Keeps the order in which the caller gave the ids; an empty span gives an empty array, not null.
json IdsText(std::span<const UsbIds> ids) {
  json list = json::array();
  for (const UsbIds& id : ids) list.push_back(IdText(id.vendorId) + ":" + IdText(id.productId));
  return list;
}

// Only ControlTransfer leaves a trace. The identity calls and LastError pass straight through, so
// asking for them adds nothing to the recording.
class RecordingUsbControlDevice : public UsbControlDevice {
 public:
  RecordingUsbControlDevice(std::unique_ptr<UsbControlDevice> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)) {}

  std::uint16_t VendorId() const override { return wrapped_->VendorId(); }
  std::uint16_t ProductId() const override { return wrapped_->ProductId(); }
  std::string PortPath() const override { return wrapped_->PortPath(); }

  int ControlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::span<std::uint8_t> data, std::chrono::milliseconds timeout) override {
    // The length is what the caller asked for; what really moved is stored apart in `transferred`,
    // so a short transfer can be seen as one.
    CardExchange exchange{.kind = ExchangeKind::UsbControl, .length = data.size()};
    exchange.requestType = requestType;
    exchange.request = request;
    exchange.value = value;
    exchange.index = index;
    // Bit 7 of the request type is the USB direction bit: 0x40 has it clear (host to device), 0xC0
    // has it set (device to host).
    bool toDevice = (requestType & 0x80) == 0;
    // Copied before the transfer, because the wrapped device gets a writable view of the same
    // buffer.
    if (toDevice) exchange.sent.assign(data.begin(), data.end());
    int transferred = wrapped_->ControlTransfer(requestType, request, value, index, data, timeout);
    exchange.transferred = transferred;
    // Zero is a success: a request without a data stage moves no bytes. Only a negative result is
    // a failure.
    exchange.ok = transferred >= 0;
    if (!toDevice && transferred > 0) {
      // Only the bytes that arrived are kept, and never more than the buffer holds: with an 8-byte
      // buffer, a result of 5 copies 5 bytes and a result of 12 would copy 8.
      exchange.answer.assign(data.begin(), data.begin() + std::min<std::ptrdiff_t>(transferred, std::ssize(data)));
    }
    // Asked right after the failed transfer, before another one on this device can replace the
    // text.
    if (!exchange.ok) exchange.error = wrapped_->LastError();
    recorder_->Exchange(std::move(exchange), wrapped_->PortPath());
    return transferred;
  }

  std::string LastError() const override { return wrapped_->LastError(); }

 private:
  std::unique_ptr<UsbControlDevice> wrapped_;
  std::shared_ptr<Recorder> recorder_;
};

class RecordingUsbControlSeam : public UsbControl {
 public:
  RecordingUsbControlSeam(std::unique_ptr<UsbControl> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)) {}

  int CountDevices(std::span<const UsbIds> ids) override {
    int count = wrapped_->CountDevices(ids);
    recorder_->Note("usb-count", {{"ids", IdsText(ids)}, {"count", count}});
    return count;
  }

  std::unique_ptr<UsbControlDevice> Open(std::span<const UsbIds> ids, int index) override {
    std::unique_ptr<UsbControlDevice> device = wrapped_->Open(ids, index);
    json fields = {{"ids", IdsText(ids)}, {"index", index}, {"ok", device != nullptr}};
    if (device) {
      // The recorder hears of the device before the open is noted and before its first exchange,
      // which will carry the same port path.
      recorder_->SeeUsbDevice(device->VendorId(), device->ProductId(), device->PortPath());
      fields["vid"] = IdText(device->VendorId());
      fields["pid"] = IdText(device->ProductId());
      fields["device"] = device->PortPath();
    } else {
      // With no device to ask, the reason comes from the seam.
      fields["error"] = wrapped_->LastError();
    }
    // Noted before the null check below, so failed opens are recorded as well.
    recorder_->Note("usb-open", std::move(fields));
    if (!device) return nullptr;
    // The wrapper owns the opened device and shares the recorder, which therefore stays alive as
    // long as the device does, even if this seam goes first.
    return std::make_unique<RecordingUsbControlDevice>(std::move(device), recorder_);
  }

  std::string LastError() const override { return wrapped_->LastError(); }

 private:
  std::unique_ptr<UsbControl> wrapped_;
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace

std::unique_ptr<UsbControl> RecordingUsbControl(std::unique_ptr<UsbControl> wrapped,
                                                std::shared_ptr<Recorder> recorder) {
  return std::make_unique<RecordingUsbControlSeam>(std::move(wrapped), std::move(recorder));
}

}  // namespace torvel::recording
