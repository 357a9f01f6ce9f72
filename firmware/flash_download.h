// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing one firmware file into a card's serial flash through its vendor HID interface: flash mode,
// sector erase with status polling, 256-byte page writes, leave, reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/status.h"
#include "platform/clock.h"
#include "platform/hid.h"

namespace torvel::firmware {

// What a running transfer (or MachXO3 update) is doing, for progress displays. Written by the job's
// thread, read by anyone; every field is atomic.
enum class DownloadPhase : int {
  Idle,
  FlashMode,
  Erasing,
  Writing,
  Leaving,
  Resetting,
  Xo3Command,  // the MachXO3 update command goes to the card
  Xo3Update,   // the ten seconds the MachXO3 update is given
  Done,
};

struct DownloadStatus {
  std::atomic<DownloadPhase> phase{DownloadPhase::Idle};
  std::atomic<int> sector{0};  // 1-based sector being erased
  std::atomic<int> sectorCount{0};
  std::atomic<int> eraseBusyPolls{0};          // status requests the current sector's erase answered busy so far
  std::atomic<std::uint64_t> bytesWritten{0};  // bytes the card accepted
  std::atomic<std::uint64_t> bytesTotal{0};
  // Clock::Now() in milliseconds when the first page went out; -1 before. Gives the write rate.
  std::atomic<std::int64_t> writingStartedMs{-1};
  std::atomic<bool> succeeded{false};            // meaningful once phase is Done
  std::atomic<const char*> failedStep{nullptr};  // the first step that failed (a fixed text)

  void Reset();
};

// Stores and loads a progress percentage that another thread reads or writes.
void StoreProgress(double* progress, double value);
double LoadProgress(const double* progress);

// Whether a file of `fileSize` bytes fits its flash area: the sectors the transfer erases (one more
// than the data fills) and the pages it writes must stay inside the area, so that no other firmware
// is erased or overwritten. `reason` says what does not fit.
bool FitsFlashArea(std::uint32_t startAddress, bool bitstream, std::uint64_t fileSize, std::string* reason);

struct DownloadRequest {
  std::uint32_t startAddress = 0;  // one of the flash area starts
  // The file's bytes as they were read and checked: the transfer never opens the file again, so what
  // goes into the flash is what was checked. Checked again here: bytes that do not fit the area are
  // refused before anything is sent.
  std::span<const std::uint8_t> bytes;
  // A size record precedes the data, the size from the bitstream header; bytes whose header check
  // fails (or gives no size) are refused before anything is sent.
  bool bitstream = false;
  double* progress = nullptr;        // percent: at most 99 until the end, then 100; may be null
  DownloadStatus* status = nullptr;  // may be null
};

// What a job running the transfer wants besides: to follow it, to stop it while that is safe, and
// to learn why it failed.
struct DownloadWatch {
  // Called on the transfer's thread after each change of the request's `status` or `progress` (a
  // phase, an erase poll, a page). May be empty.
  std::function<void()> onChange;
  // Asked once, just before the card is put into flash writing mode: true stops the transfer there,
  // with nothing sent. May be empty.
  std::function<bool()> stopBeforeFlashMode;
  // Asked between the steps once the card is in flash writing mode: before the first erase, before
  // each further sector and each page. True stops the transfer there: the card leaves flash writing
  // mode and is not reset. Stopped before the first erase, the card is as it was; later its area
  // holds what was erased and written so far. Sets `failure` (kind Cancelled) to say how far it got.
  // May be empty.
  std::function<bool()> stopRequested;
  // Receives the first step that failed with the device's own text ("page write 0x0003: page 3
  // refused"); left ok by a transfer that succeeded. May be null.
  Status* failure = nullptr;
};

// Runs the whole transfer on an open interface; true when the card took the whole file (every page,
// the size record too), left flash writing mode and accepted the reset. Waits go through `clock`.
// Never throws.
bool downloadFileToHidDevice(const DownloadRequest& request, HidDevice& device, Clock& clock,
                             const DownloadWatch& watch = {});

}  // namespace torvel::firmware
