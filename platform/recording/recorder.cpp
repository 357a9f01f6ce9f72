// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/recording/recorder.h"

#include <algorithm>

#include "base/file_output.h"
#include "base/text.h"

namespace torvel::recording {
namespace {
constexpr std::size_t kTextBytes = 1024;
}  // namespace

Recorder::Recorder(std::string path, std::string tool, std::string version, Report report)
    : path_(std::move(path)), tool_(std::move(tool)), version_(std::move(version)), report_(std::move(report)) {}

Recorder::~Recorder() { Finish(); }

void Recorder::Exchange(CardExchange exchange, const std::string& device) {
  std::lock_guard lock(mutex_);
  exchange.number = static_cast<int>(lines_.size()) + 1;
  lines_.push_back(ExchangeLine(exchange, device));
}

void Recorder::Note(const std::string& kind, nlohmann::ordered_json fields) {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line = {{"n", lines_.size() + 1}, {"kind", kind}};
  for (auto& [name, value] : fields.items()) line[name] = std::move(value);
  lines_.push_back(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

RecordedCard* Recorder::CardAt(const std::string& port, const std::string& serial) {
  auto same = [&](const RecordedCard& card) {
    return port.empty() ? !serial.empty() && card.serial == serial : card.port == port;
  };
  auto found = std::find_if(cards_.begin(), cards_.end(), same);
  return found == cards_.end() ? nullptr : &*found;
}

void Recorder::SeeHidCard(const HidInterfaceInfo& info) {
  std::lock_guard lock(mutex_);
  std::string serial = NarrowText(info.serialNumber, kTextBytes);
  RecordedCard* card = CardAt(info.portPath, serial);
  if (card == nullptr) card = &cards_.emplace_back(RecordedCard{.port = info.portPath});
  card->vendorId = info.vendorId;
  card->productId = info.productId;
  card->serial = serial;
  card->product = NarrowText(info.productString, kTextBytes);
  card->manufacturer = NarrowText(info.manufacturerString, kTextBytes);
}

void Recorder::SeeUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const std::string& port) {
  std::lock_guard lock(mutex_);
  if (CardAt(port, "") != nullptr) return;
  cards_.push_back(RecordedCard{
      .vendorId = vendorId, .productId = productId, .port = port, .firstSeenOnUsb = UsbIds{vendorId, productId}});
}

void Recorder::Finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  std::string text = HeaderLine(tool_, version_, cards_) + "\n";
  for (const std::string& line : lines_) text += line + "\n";
  std::string reason;
  if (!WriteWholeFile(path_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &reason) &&
      report_) {
    report_("the recording was not written: " + reason);
  }
}

}  // namespace torvel::recording
