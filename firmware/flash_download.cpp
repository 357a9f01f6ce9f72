// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/flash_download.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "base/hex.h"
#include "base/trace.h"
#include "firmware/file_checks.h"
#include "firmware/flash_layout.h"

namespace torvel::firmware {
namespace {

constexpr std::uint8_t kFlashModeReport = 0x01;
constexpr std::uint8_t kPageWriteReport = 0x04;
constexpr std::uint8_t kSectorEraseReport = 0x05;
constexpr std::uint8_t kEraseStatusReport = 0x06;
constexpr std::uint8_t kResetReport = 0x12;

constexpr std::size_t kPageHeader = 5;  // id, page index (2), length (2)
constexpr std::size_t kReportSize = kPageHeader + kPageSize;
constexpr std::size_t kEndMarkerSize = 5;
constexpr std::uint32_t kSizeRecordLength = 8;
constexpr auto kErasePause = std::chrono::milliseconds(100);
constexpr int kMaxBusyPolls = 50;
constexpr double kMaxProgressBeforeEnd = 99.0;

// "0x0401": how the traces and reasons name a page or sector.
std::uint64_t EraseBytes(bool bitstream, std::uint64_t total, std::uint64_t fileLength) {
  return bitstream ? total + kPageSize : fileLength;  // the size record takes a page
}

// One more sector than the data fills, also when it fills a whole number of them.
std::uint32_t SectorCount(std::uint64_t eraseBytes) { return static_cast<std::uint32_t>(eraseBytes / kSectorSize + 1); }

class Transfer {
 public:
  Transfer(const DownloadRequest& request, const DownloadWatch& watch, HidDevice& device, Clock& clock)
      : request_(request), watch_(watch), device_(device), clock_(clock) {}

  bool Run();

 private:
  bool Send(std::size_t length) { return device_.SetOutputReport(std::span(report_).first(length)); }
  bool SetFlashMode(bool on);
  bool EraseSectors(std::uint32_t count);
  bool EraseSector(std::uint8_t sector);
  bool SendSizeRecord(std::uint16_t page, std::uint32_t size);
  bool SendPage(std::uint16_t page, std::size_t length);
  // Returns the bytes handed over; `everyPageTaken` is cleared when the card refused one.
  std::uint64_t WritePages(std::uint64_t total, bool& everyPageTaken);
  bool Finish(bool success);
  // Whether the job asked the transfer to stop; once asked, every later step is skipped.
  bool StopAsked() {
    if (!stopped_ && watch_.stopRequested && watch_.stopRequested()) stopped_ = true;
    return stopped_;
  }
  bool Stopped(std::uint32_t sectorCount, std::uint64_t fileLength);

  void Changed() {
    if (watch_.onChange) watch_.onChange();
  }
  void Phase(DownloadPhase phase) {
    if (request_.status) request_.status->phase = phase;
    Changed();
  }
  // The first failed step wins; `detail` says what the card or the OS answered.
  void FailStep(const char* step, const std::string& detail, const std::string& where = {}) {
    const char* none = nullptr;
    if (request_.status) request_.status->failedStep.compare_exchange_strong(none, step);
    if (watch_.failure && watch_.failure->ok()) {
      std::string named = where.empty() ? std::string(step) : std::string(step) + " " + where;
      *watch_.failure = Status::Failure(detail.empty() ? "refused" : detail).InStep(named);
    }
  }
  // What the card answered to the last refused request.
  std::string DeviceText() const { return device_.LastError(); }
  void Progress(double value) {
    StoreProgress(request_.progress, value);
    Changed();
  }

  const DownloadRequest& request_;
  const DownloadWatch& watch_;
  HidDevice& device_;
  Clock& clock_;
  // Every report is built here. Bytes past what a report defines keep what an earlier report left, so
  // the card must go by the length field of a short last page.
  std::array<std::uint8_t, kReportSize> report_{};
  bool stopped_ = false;
  std::uint32_t erasedSectors_ = 0;  // sector erases the card was sent
  std::uint64_t acceptedBytes_ = 0;  // file bytes the card took
};

bool Transfer::SetFlashMode(bool on) {
  report_[0] = kFlashModeReport;
  report_[1] = on ? 1 : 0;
  return device_.SetFeatureReport(std::span(report_).first(2));
}

bool Transfer::EraseSector(std::uint8_t sector) {
  report_[0] = kSectorEraseReport;
  report_[1] = sector;
  if (!Send(2)) {
    FailStep("sector erase", DeviceText(), HexNumber(sector, 2));
    return false;
  }
  clock_.Sleep(kErasePause);
  for (int busyPolls = 0;;) {
    std::array<std::uint8_t, 2> status{kEraseStatusReport, 0};
    // A status request that fails counts as a finished erase.
    if (!device_.GetInputReport(status) || status[0] == 0) return true;
    if (request_.status) request_.status->eraseBusyPolls = busyPolls + 1;
    Changed();
    clock_.Sleep(kErasePause);
    if (++busyPolls == kMaxBusyPolls) {
      FailStep("sector erase", "still busy after " + std::to_string(kMaxBusyPolls) + " status polls",
               HexNumber(sector, 2));
      return false;
    }
  }
}

// Every sector is visited, even after one failed.
bool Transfer::EraseSectors(std::uint32_t count) {
  Phase(DownloadPhase::Erasing);
  if (request_.status) request_.status->sectorCount = static_cast<int>(count);
  std::uint32_t firstSector = request_.startAddress / kSectorSize;
  bool erased = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (request_.status) {
      request_.status->eraseBusyPolls = 0;
      request_.status->sector = static_cast<int>(i + 1);
    }
    Changed();
    if (StopAsked()) return false;
    ++erasedSectors_;
    if (!EraseSector(static_cast<std::uint8_t>(firstSector + i))) {
      erased = false;
      Trace("downloadFileToHidDevice : Flash sector erase failed.");
    }
  }
  return erased;
}

bool Transfer::SendPage(std::uint16_t page, std::size_t length) {
  report_[0] = kPageWriteReport;
  report_[1] = static_cast<std::uint8_t>(page >> 8);
  report_[2] = static_cast<std::uint8_t>(page & 0xFF);
  report_[3] = static_cast<std::uint8_t>(length >> 8);
  report_[4] = static_cast<std::uint8_t>(length & 0xFF);
  return Send(kReportSize);
}

bool Transfer::SendSizeRecord(std::uint16_t page, std::uint32_t size) {
  std::uint32_t complement = ~size;
  for (int i = 0; i < 4; ++i) {
    report_[kPageHeader + i] = static_cast<std::uint8_t>(size >> (8 * i));
    report_[kPageHeader + 4 + i] = static_cast<std::uint8_t>(complement >> (8 * i));
  }
  return SendPage(page, kSizeRecordLength);
}

// Sends the bytes in pages. A refused page (the size record too) is not retried: the next page goes
// to its own index, so the data stays where the card's firmware looks for it, and the transfer is a
// failure.
std::uint64_t Transfer::WritePages(std::uint64_t total, bool& everyPageTaken) {
  const std::span<const std::uint8_t> data = request_.bytes;
  Phase(DownloadPhase::Writing);
  if (request_.status) request_.status->writingStartedMs = clock_.Now().count();
  std::uint16_t page = static_cast<std::uint16_t>(request_.startAddress / kPageSize);
  if (StopAsked()) return 0;
  if (request_.bitstream) {
    if (!SendSizeRecord(page, static_cast<std::uint32_t>(total))) {
      Trace("downloadFileToHidDevice : Writing BIT size to device failed.");
      everyPageTaken = false;
      FailStep("size record", DeviceText());
    }
    ++page;
  }
  double denominator = static_cast<double>(static_cast<std::uint32_t>(total));
  std::uint64_t written = 0;
  std::uint64_t accepted = 0;
  for (std::size_t offset = 0; offset < data.size(); offset += kPageSize, ++page) {
    if (StopAsked()) break;
    std::size_t length = std::min<std::size_t>(kPageSize, data.size() - offset);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), length, report_.begin() + kPageHeader);
    written += length;
    if (!SendPage(page, length)) {
      Trace("downloadFileToHidDevice : Writing to device failed.");
      everyPageTaken = false;
      FailStep("page write", DeviceText(), HexNumber(page, 4));
      continue;
    }
    accepted += length;
    acceptedBytes_ = accepted;
    if (request_.status) request_.status->bytesWritten = accepted;
    double percentage =
        denominator > 0 ? static_cast<double>(static_cast<std::uint32_t>(written)) * 100.0 / denominator : 0.0;
    Trace("current download progress : %.2f", percentage);
    Progress(std::min(percentage, kMaxProgressBeforeEnd));
  }
  return written;
}

// End marker (DisplayPort), leave flash mode, reset; the progress ends at 100 whatever happened.
bool Transfer::Finish(bool success) {
  if (success && request_.startAddress == kDisplayPortAreaStart) {
    const std::array<std::uint8_t, kEndMarkerSize> marker{kPageWriteReport, 0x10, 0x00, 0x00, 0x00};
    std::copy(marker.begin(), marker.end(), report_.begin());
    Trace(Send(kEndMarkerSize)
              ? "End of writing : send data length = 0 to notify the UVC device for DP binary => SUCCESS !"
              : "End of writing : send data length = 0 to notify the UVC device for DP binary => FAIL !");
  }
  if (LoadProgress(request_.progress) > kMaxProgressBeforeEnd) Progress(kMaxProgressBeforeEnd);
  Phase(DownloadPhase::Leaving);
  if (!SetFlashMode(false)) {
    Trace("downloadFileToHidDevice : Failed to put device out of flash writing mode.");
    // That the card stays in flash writing mode matters more than where it was stopped.
    if (watch_.failure && watch_.failure->kind() == StatusKind::Cancelled) *watch_.failure = Status::Ok();
    FailStep("leaving flash mode", DeviceText());
    success = false;
  } else if (success) {
    Phase(DownloadPhase::Resetting);
    report_[0] = kResetReport;
    report_[1] = 0;
    if (!Send(2)) {
      Trace("downloadFileToHidDevice : Failed to reset device after file transfer.");
      FailStep("reset", DeviceText());
      success = false;
    }
  }
  if (request_.status) {
    request_.status->succeeded = success;
    request_.status->phase = DownloadPhase::Done;
  }
  Progress(100.0);
  Trace("downloadFileToHidDevice : TASK_UPDATE_COMPLETE ");
  return success;
}

// The card is left with its area as far as the transfer got; the reason says how far.
bool Transfer::Stopped(std::uint32_t sectorCount, std::uint64_t fileLength) {
  std::string reason = erasedSectors_ == 0   ? std::string("stopped before the first erase: nothing was erased")
                       : acceptedBytes_ == 0 ? "stopped after erasing " + std::to_string(erasedSectors_) + " of " +
                                                   std::to_string(sectorCount) + " sectors, before the first page"
                                             : "stopped after writing " + std::to_string(acceptedBytes_) + " of " +
                                                   std::to_string(fileLength) + " bytes";
  Trace("downloadFileToHidDevice : %s", reason.c_str());
  if (watch_.failure && watch_.failure->ok()) *watch_.failure = Status::Failure(StatusKind::Cancelled, reason);
  return Finish(false);
}

bool Transfer::Run() {
  if (request_.startAddress == kDisplayPortAreaStart)
    Trace("DP_FLASH_START_ADDRESS = FPGA_FIRMWARE_MCDP2900_ADDRESS !");
  const std::uint64_t fileLength = request_.bytes.size();
  if (fileLength == 0) {  // erasing a sector for nothing would only destroy what is there
    FailStep("checking the file", "the file is empty");
    return false;
  }
  std::string reason;
  if (!FitsFlashArea(request_.startAddress, request_.bitstream, fileLength, &reason)) {
    Trace("downloadFileToHidDevice : %s", reason.c_str());
    FailStep("file too large for its flash area", reason);
    return false;
  }
  // A bitstream the card could not start from (no header, or no size for its size record) is not
  // sent at all: writing it would leave the FPGA without a configuration.
  std::uint64_t total = fileLength;
  if (request_.bitstream) {
    BitstreamHeaderResult header = CheckBitstreamHeaderBytes(request_.bytes);
    if (!header.passed || !header.sizeSet || header.size == 0) {
      Trace("Parse FPGA FileHeader fail !");
      FailStep("bitstream header check", "no bitstream header with a size in the file");
      return false;
    }
    total = header.size;
  }

  if (watch_.stopBeforeFlashMode && watch_.stopBeforeFlashMode()) {
    if (watch_.failure) *watch_.failure = Status::Failure(StatusKind::Cancelled, "cancelled before flash mode");
    Progress(0.0);
    return false;
  }
  Phase(DownloadPhase::FlashMode);
  if (!SetFlashMode(true)) {
    Trace("downloadFileToHidDevice : hid_send_feature_report fail !");
    Trace("downloadFileToHidDevice : Failed to put device into flash writing mode.");
    FailStep("entering flash mode", DeviceText());
    Progress(0.0);
    return false;
  }
  Trace("downloadFileToHidDevice : hid_send_feature_report ok !");
  if (request_.status) request_.status->bytesTotal = fileLength;

  // After a failed erase no page is written.
  bool everyPageTaken = true;
  std::uint64_t written = 0;
  std::uint32_t sectorCount = SectorCount(EraseBytes(request_.bitstream, total, fileLength));
  if (EraseSectors(sectorCount)) {
    written = WritePages(total, everyPageTaken);
  }
  if (stopped_) return Stopped(sectorCount, fileLength);
  if (written < fileLength) {  // the erase failed, which said why
    Trace("downloadFileToHidDevice : Failed to download entire file.");
    return Finish(false);
  }
  return Finish(everyPageTaken);
}

}  // namespace

void DownloadStatus::Reset() {
  phase = DownloadPhase::Idle;
  sector = 0;
  sectorCount = 0;
  eraseBusyPolls = 0;
  bytesWritten = 0;
  bytesTotal = 0;
  writingStartedMs = -1;
  succeeded = false;
  failedStep = nullptr;
}

void StoreProgress(double* progress,
                   double value) {  // NOLINT(readability-non-const-parameter): written through atomic_ref
  if (progress) std::atomic_ref<double>(*progress).store(value);
}

double LoadProgress(const double* progress) { return progress ? std::atomic_ref<const double>(*progress).load() : 0.0; }

bool FitsFlashArea(std::uint32_t startAddress, bool bitstream, std::uint64_t fileSize, std::string* reason) {
  std::uint64_t areaEnd = AreaEnd(startAddress);
  // A bitstream's size comes from its header and is at most its length; the erase covers one
  // sector more than that, and the pages cover the file plus the size record.
  std::uint64_t erased = std::uint64_t{SectorCount(EraseBytes(bitstream, fileSize, fileSize))} * kSectorSize;
  std::uint64_t pages = (fileSize + kPageSize - 1) / kPageSize + (bitstream ? 1 : 0);
  std::uint64_t end = std::max(startAddress + erased, startAddress + pages * kPageSize);
  if (end <= areaEnd) return true;
  if (reason) {
    char text[160];
    std::snprintf(text, sizeof(text), "file of %llu bytes does not fit the flash area 0x%06X-0x%06llX",
                  static_cast<unsigned long long>(fileSize), startAddress,
                  static_cast<unsigned long long>(areaEnd - 1));
    *reason = text;
  }
  return false;
}

bool downloadFileToHidDevice(const DownloadRequest& request, HidDevice& device, Clock& clock,
                             const DownloadWatch& watch) {
  if (request.status) request.status->Reset();
  bool success = Transfer(request, watch, device, clock).Run();
  if (request.status) {  // also for the transfers that ended before Finish
    request.status->succeeded = success;
    request.status->phase = DownloadPhase::Done;
  }
  return success;
}

}  // namespace torvel::firmware
