// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/recording/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_output.h"
#include "base/status.h"
#include "base/text.h"

namespace torvel::recording {
namespace {
// Numbers what the recording backends tell it and writes it as lines of one file. The public calls
// take the mutex and give their line to Put, which holds it back until Start has opened the file
// and written the header; the first card seen, or Finish, brings that about. The private methods
// expect the mutex to be held, and report_ is called under it, so that callback must not call back
// into the recorder.
constexpr std::size_t kTextBytes = 1024;
}  // namespace

Recorder::Recorder(std::string path, std::string tool, std::string version, Report report)
    : path_(std::move(path)), tool_(std::move(tool)), version_(std::move(version)), report_(std::move(report)) {}

Recorder::~Recorder() { Finish(); }

void Recorder::Exchange(CardExchange exchange, const std::string& device) {
  std::lock_guard lock(mutex_);
  exchange.number = ++lines_;
  Put(ExchangeLine(exchange, device));
}

void Recorder::Note(const std::string& kind, nlohmann::ordered_json fields) {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json line = {{"n", ++lines_}, {"kind", kind}};
  for (auto& [name, value] : fields.items()) line[name] = std::move(value);
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
  // instead.
  Put(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Recorder::SeeHidCard(const HidInterfaceInfo& info) {
  std::lock_guard lock(mutex_);
  std::string serial = NarrowText(info.serialNumber, kTextBytes);
  RecordedCard* card = FindRecordedCard(cards_, info.portPath, serial);
  if (card == nullptr) card = &cards_.emplace_back(RecordedCard{.port = info.portPath});
  // Compared below, so a card seen again unchanged gets no second line. firstSeenOnUsb is not
  // touched here, so a recovered card keeps the ids it was first met with.
  RecordedCard before = *card;
  card->vendorId = info.vendorId;
  card->productId = info.productId;
  card->serial = serial;
  card->product = NarrowText(info.productString, kTextBytes);
  card->manufacturer = NarrowText(info.manufacturerString, kTextBytes);
  if (!(*card == before)) Announce(*card);
}

void Recorder::SeeUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const std::string& port) {
  std::lock_guard lock(mutex_);
  // A card known at this port keeps the ids and strings it already has.
  if (FindRecordedCard(cards_, port, "") != nullptr) return;
  Announce(cards_.emplace_back(RecordedCard{
      .vendorId = vendorId, .productId = productId, .port = port, .firstSeenOnUsb = UsbIds{vendorId, productId}}));
}

void Recorder::Announce(const RecordedCard& card) {
  // cards_ already holds this card, so the header names it and it needs no card line of its own.
  if (!started_) {
    Start();
    return;
  }
  Write(CardLine(++lines_, card));
}

void Recorder::Put(std::string line) {
  if (started_) {
    Write(line);
  } else {
    waiting_.push_back(std::move(line));
  }
}

// The header with the cards seen so far, then the lines that waited for it.
void Recorder::Start() {
  started_ = true;
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0 && report_) report_("the recording was not written: " + path_ + ": " + SystemErrorText(errno));
  Write(HeaderLine(tool_, version_, cards_));
  for (const std::string& line : waiting_) Write(line);
  waiting_.clear();
}

// One write per line: a reader (or a killed writer) never leaves half a line behind.
void Recorder::Write(const std::string& line) {
  if (fd_ < 0) return;
  std::string text = line + "\n";
  if (WriteAll(fd_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) return;
  if (report_) report_("the recording was not written: " + path_ + ": " + SystemErrorText(errno));
  // With fd_ at -1 every later write returns at once, which keeps the report to a single call;
  // errno was read before close could change it.
  close(fd_);
  fd_ = -1;
}

void Recorder::Finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (!started_) Start();
  // A delayed write error may first show when the file is closed.
  if (fd_ >= 0 && close(fd_) != 0 && report_) {
    report_("the recording was not written: " + path_ + ": " + SystemErrorText(errno));
  }
  fd_ = -1;
}

}  // namespace torvel::recording
