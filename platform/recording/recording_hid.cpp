// SPDX-License-Identifier: LGPL-2.1-or-later
// The HID seam, recorded: enumerations, opens, strings and every report with its answer.
#include <vector>

#include "base/hex.h"
#include "base/text.h"
#include "platform/recording/recording_decorators.h"

namespace torvel::recording {
namespace {

using json = nlohmann::ordered_json;
// Passes each HID call to the wrapped backend first and then records it with the result, which the
// caller gets unchanged. The seam decorator records enumerations and opens, and wraps each opened
// device in a device decorator that records its reports and strings. Both share the recorder, so
// the file stays open while any opened device lives, even after the seam is gone.
constexpr std::size_t kTextBytes = 1024;

std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class RecordingHidDevice : public HidDevice {
 public:
  RecordingHidDevice(std::unique_ptr<HidDevice> wrapped, std::shared_ptr<Recorder> recorder, std::string path)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)), path_(std::move(path)) {}

  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    return Sent(ExchangeKind::HidOutput, report, wrapped_->SetOutputReport(report));
  }
  bool SetFeatureReport(std::span<const std::uint8_t> report) override {
    return Sent(ExchangeKind::HidFeature, report, wrapped_->SetFeatureReport(report));
  }
  bool GetInputReport(std::span<std::uint8_t> buffer) override {
    // The report id must be taken from the first byte now, since the call below may overwrite the
    // buffer.
    CardExchange exchange{.kind = ExchangeKind::HidInput, .reportId = buffer.empty() ? std::uint8_t{0} : buffer[0]};
    exchange.length = buffer.size();
    bool ok = wrapped_->GetInputReport(buffer);
    exchange.ok = ok;
    // Copied at full size even when the read failed: ReadRecording refuses an input line whose
    // answer is not as long as its "length".
    exchange.answer = Copy(buffer);
    if (!ok) exchange.error = wrapped_->LastError();
    recorder_->Exchange(std::move(exchange), path_);
    return ok;
  }
  bool GetProductString(std::wstring& text) override {
    return String("product", text, wrapped_->GetProductString(text));
  }
  bool GetManufacturerString(std::wstring& text) override {
    return String("manufacturer", text, wrapped_->GetManufacturerString(text));
  }
  std::string LastError() const override { return wrapped_->LastError(); }

 private:
  // The wrapped call has already run as an argument, so the error is read here before another call
  // on the device can replace it.
  bool Sent(ExchangeKind kind, std::span<const std::uint8_t> report, bool ok) {
    CardExchange exchange{.kind = kind, .sent = Copy(report), .ok = ok};
    if (!ok) exchange.error = wrapped_->LastError();
    recorder_->Exchange(std::move(exchange), path_);
    return ok;
  }
  // `text` has to stay a reference. The call that fills it is another argument of the same call,
  // and the order of arguments is not fixed, so a copy could be made before the string is there.
  bool String(const char* which, const std::wstring& text, bool ok) {
    recorder_->Note(
        "hid-string",
        {{"device", path_}, {"which", which}, {"ok", ok}, {"text", ok ? NarrowText(text, kTextBytes) : ""}});
    return ok;
  }

  std::unique_ptr<HidDevice> wrapped_;
  std::shared_ptr<Recorder> recorder_;
  std::string path_;
};

class RecordingHidSeam : public Hid {
 public:
  RecordingHidSeam(std::unique_ptr<Hid> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)) {}

  std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
    std::vector<HidInterfaceInfo> found = wrapped_->Enumerate(vendorId, productId);
    json list = json::array();
    for (const HidInterfaceInfo& info : found) {
      // Cards are announced before the enumeration is noted. If nothing was recorded yet and two
      // cards at different ports are found, the header names the first, the second gets a card
      // line with "n" 1, and the enumeration becomes 2.
      recorder_->SeeHidCard(info);
      list.push_back({{"path", info.path},
                      {"vid", IdText(info.vendorId)},
                      {"pid", IdText(info.productId)},
                      {"interface", info.interfaceNumber},
                      {"product", NarrowText(info.productString, kTextBytes)},
                      {"manufacturer", NarrowText(info.manufacturerString, kTextBytes)},
                      {"serial", NarrowText(info.serialNumber, kTextBytes)},
                      {"port", info.portPath}});
    }
    recorder_->Note("hid-enumerate",
                    {{"vid", IdText(vendorId)}, {"pid", IdText(productId)}, {"found", std::move(list)}});
    return found;
  }

  std::unique_ptr<HidDevice> Open(const std::string& path) override {
    std::unique_ptr<HidDevice> device = wrapped_->Open(path);
    json fields = {{"device", path}, {"ok", device != nullptr}};
    // Read before anything else is asked of the backend, so that it belongs to this open.
    if (!device) fields["error"] = wrapped_->LastError();
    recorder_->Note("hid-open", std::move(fields));
    if (!device) return nullptr;
    return std::make_unique<RecordingHidDevice>(std::move(device), recorder_, path);
  }

  std::string LastError() const override { return wrapped_->LastError(); }

 private:
  std::unique_ptr<Hid> wrapped_;
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace

std::string IdText(std::uint16_t id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(4, '0');
  // Fills the text from the right, lowest four bits first: 0x2e7f gives f, 7, e, 2. Smaller ids
  // keep the leading zeros the text began with.
  for (int i = 3; i >= 0; --i, id = static_cast<std::uint16_t>(id >> 4))
    text[static_cast<std::size_t>(i)] = kDigits[id & 0xF];
  return text;
}

// Needs a backend that is not null; RecordPlatform wraps only those the platform has.
std::unique_ptr<Hid> RecordingHid(std::unique_ptr<Hid> wrapped, std::shared_ptr<Recorder> recorder) {
  return std::make_unique<RecordingHidSeam>(std::move(wrapped), std::move(recorder));
}

}  // namespace torvel::recording
