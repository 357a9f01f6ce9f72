// SPDX-License-Identifier: LGPL-2.1-or-later
// The HID seam on the simulated bus: interfaces "sim:card<N>/hid<I>" that forward to the card.
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "sim/backends/sim_backends.h"
#include "sim/bus/card_path.h"

namespace torvel::sim {
namespace {

// Lets HID callers reach simulated cards through path strings. Enumerate writes one path for each
// interface of the matching present cards, and Open parses such a path, checks it against the bus
// and returns a device that forwards reports to the wire. A device keeps only the card and
// interface numbers, so each request looks up the bus again and fails with a reason once the bus
// or card cannot be found. Errors are stored apart: one text per open device, and one per calling
// thread for Open.
struct HidAddress {
  int card = 0;
  int hidInterface = 0;
};

std::string PathOf(int card, int hidInterface) { return SimCardPath(card) + "/hid" + std::to_string(hidInterface); }

// Reads a decimal number at the front of `text` and removes it.
std::optional<int> TakeNumber(std::string_view& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int fails here just as a missing one does, and text is then left
  // unconsumed.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// Reads back what PathOf writes: "sim:card2/hid1" gives card 2, interface 1.
std::optional<HidAddress> ParsePath(std::string_view path) {
  constexpr std::string_view kCard = "sim:card";
  constexpr std::string_view kHid = "/hid";
  if (!path.starts_with(kCard)) return std::nullopt;
  path.remove_prefix(kCard.size());
  std::optional<int> card = TakeNumber(path);
  if (!card || !path.starts_with(kHid)) return std::nullopt;
  path.remove_prefix(kHid.size());
  std::optional<int> hidInterface = TakeNumber(path);
  // The path must end after the number, so "sim:card2/hid1x" is refused rather than read as
  // interface 1.
  if (!hidInterface || !path.empty()) return std::nullopt;
  return HidAddress{*card, *hidInterface};
}

class SimHidDevice : public HidDevice {
 public:
  SimHidDevice(std::shared_ptr<BusConnection> bus, HidAddress address) : bus_(std::move(bus)), address_(address) {}

  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    SimWire* wire = Wire();
    // Without a wire the && stops before Note, so the reason that Wire stored stands.
    return wire && Note(wire->HidOutput(address_.card, address_.hidInterface, report));
  }
  bool GetInputReport(std::span<std::uint8_t> buffer) override {
    SimWire* wire = Wire();
    return wire && Note(wire->HidInput(address_.card, address_.hidInterface, buffer));
  }
  bool SetFeatureReport(std::span<const std::uint8_t> report) override {
    SimWire* wire = Wire();
    return wire && Note(wire->HidFeature(address_.card, address_.hidInterface, report));
  }
  bool GetProductString(std::wstring& text) override {
    std::optional<CardView> card = PresentCard();
    // When the card is absent, text keeps the caller's value and only the result tells of the
    // failure.
    if (card) text = card->productString;
    return card.has_value();
  }
  bool GetManufacturerString(std::wstring& text) override {
    std::optional<CardView> card = PresentCard();
    if (card) text = card->manufacturerString;
    return card.has_value();
  }
  std::string LastError() const override { return lastError_; }

 private:
  // A failure's reason replaces the last one; a success leaves it, as hidraw's last error does.
  SimWire* Wire() {
    Status why;
    SimWire* wire = bus_->Wire(&why);
    if (!wire) lastError_ = why.reason();
    return wire;
  }
  std::optional<CardView> PresentCard() {
    Status why;
    std::optional<CardView> card = bus_->PresentCard(address_.card, &why);
    if (!card) lastError_ = why.reason();
    return card;
  }
  bool Note(const Status& status) {
    if (!status.ok() && !status.reason().empty()) lastError_ = status.reason();
    // After this line a failed request has a non-empty LastError even if its status carried no
    // reason.
    if (lastError_.empty() && !status.ok()) lastError_ = "request refused";
    return status.ok();
  }

  std::shared_ptr<BusConnection> bus_;
  HidAddress address_;
  std::string lastError_;
};

class SimHid : public Hid {
 public:
  explicit SimHid(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
    std::vector<HidInterfaceInfo> found;
    for (const CardView& card : bus_->PresentCards()) {
      // An id of 0 matches any value: (0, 0) lists every present card, and (vendor, 0) every
      // product of that vendor.
      if ((vendorId != 0 && vendorId != card.ids.vendorId) || (productId != 0 && productId != card.ids.productId)) {
        continue;
      }
      for (int i = 0; i < card.hidInterfaces; ++i) {
        // The interface number in the path counts from 0 within the card. The serial is widened
        // char by char, without decoding.
        found.push_back(HidInterfaceInfo{PathOf(card.number, i), card.ids.vendorId, card.ids.productId, i,
                                         card.productString, card.manufacturerString,
                                         std::wstring(card.serial.begin(), card.serial.end()), card.port});
      }
    }
    return found;
  }

  std::unique_ptr<HidDevice> Open(const std::string& path) override {
    std::optional<HidAddress> address = ParsePath(path);
    if (!address) return Refuse("no simulated HID interface " + path);
    Status why;
    std::optional<CardView> card = bus_->PresentCard(address->card, &why);
    if (!card) return Refuse(path + ": " + why.reason());
    // Interface numbers start at 0, so a card with two interfaces has hid0 and hid1, and hid2 is
    // refused.
    if (address->hidInterface >= card->hidInterfaces) return Refuse("no simulated HID interface " + path);
    // Clears this thread's reason, so an earlier failed Open does not show after a successful one.
    Note({});
    return std::make_unique<SimHidDevice>(bus_, *address);
  }

  // Per thread, as on Linux: the reason belongs to the Open the asking thread made.
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    auto found = lastError_.find(std::this_thread::get_id());
    // A thread that has not called Open has no entry and gets an empty text.
    return found == lastError_.end() ? std::string() : found->second;
  }

 private:
  void Note(std::string reason) {
    std::lock_guard lock(mutex_);
    lastError_[std::this_thread::get_id()] = std::move(reason);
  }
  std::unique_ptr<HidDevice> Refuse(std::string reason) {
    Note(std::move(reason));
    return nullptr;
  }

  std::shared_ptr<BusConnection> bus_;
  mutable std::mutex mutex_;
  std::map<std::thread::id, std::string> lastError_;
};

}  // namespace

std::unique_ptr<Hid> CreateSimHid(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimHid>(std::move(bus));
}

}  // namespace torvel::sim
