// SPDX-License-Identifier: LGPL-2.1-or-later
// The card's flash programming reports on its vendor HID endpoint, as the card's firmware answers them
// (byte 0 is the report id; lengths count it):
//
//   feature 0x01, 2 bytes    [0x01, m]: m = 1 enters flash writing mode, m = 0 leaves it
//   output  0x05, 2 bytes    [0x05, sector]: erases the 64 KiB sector; the card then answers busy to
//                            the bus's erase_busy_polls status requests (the erase also ends by
//                            itself after their time, see FlashState), and refuses another erase
//   input   0x06, 2 bytes    erase status: [1, 0] while an erase runs, [0, 0] when idle
//   output  0x04, 261 bytes  [0x04, page hi, page lo, length hi, length lo, 256 data bytes]: programs
//                            the first `length` (0-256) data bytes at page × 256; the rest are ignored
//   output  0x04, 5 bytes    [0x04, 0x10, 0x00, 0x00, 0x00] exactly: the DisplayPort firmware's end
//                            marker; counted, nothing is written
//
// Everything but the mode report is refused outside flash writing mode, and page writes while an
// erase runs. Entering flash writing mode ends a running erase. The state lives in the card's FlashState; the bytes in
// card<N>/flash.bin of the session's directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "sim/bus/bus_session.h"

namespace torvel::sim {

inline constexpr std::uint8_t kFlashModeReport = 0x01;
inline constexpr std::uint8_t kPageWriteReport = 0x04;
inline constexpr std::uint8_t kSectorEraseReport = 0x05;
inline constexpr std::uint8_t kEraseStatusReport = 0x06;

// The card's flash engine, which both the HID flash reports and the FX3 flash programmer drive.
// Each takes a card on the bus.

// Starts erasing 64 KiB sector `sector`: under the erase-never-finishes fault the erase hangs and
// erases nothing; otherwise the sector is set to 0xFF and the engine stays busy for the bus's
// erase_busy_polls status requests, or until (erase_busy_polls + 1) × 100 ms have passed. Fails with
// the reason when an erase is running already or the flash cannot be written.
Status StartSectorErase(Session& session, int card, std::uint32_t sector);

// Ends the erases whose time is up, on every card; called at the start of each bus call.
void FinishDueErases(Session& session);

// One erase status request: true while an erase runs. Each request counts toward the busy polls.
bool PollEraseBusy(Session& session, int card);

// Programs (ANDs) `data` into the flash from `address` on; fails with the reason when the range
// leaves the flash or the image cannot be written.
Status ProgramFlash(Session& session, int card, std::uint32_t address, std::span<const std::uint8_t> data);

class FlashEndpoint {
 public:
  // Each takes one report for card `card` (on the bus, present); fails with the reason when the card
  // refuses it (InvalidInput for a malformed report), in which case nothing changed.
  Status SetMode(Session& session, int card, std::span<const std::uint8_t> report);
  Status EraseSector(Session& session, int card, std::span<const std::uint8_t> report);
  Status EraseStatus(Session& session, int card, std::span<std::uint8_t> buffer);
  Status WritePage(Session& session, int card, std::span<const std::uint8_t> report);
};

}  // namespace torvel::sim
