// The card's flash programming reports on its vendor HID endpoint, as the card's firmware answers them
// (byte 0 is the report id; lengths count it):
//
//   feature 0x01, 2 bytes    [0x01, m]: m = 1 enters flash writing mode, m = 0 leaves it
//   output  0x05, 2 bytes    [0x05, sector]: erases the 64 KiB sector; the card then answers busy to
//                            the bus's erase_busy_polls status requests, and refuses another erase
//   input   0x06, 2 bytes    erase status: [1, 0] while an erase runs, [0, 0] when idle
//   output  0x04, 261 bytes  [0x04, page hi, page lo, length hi, length lo, 256 data bytes]: programs
//                            the first `length` (0-256) data bytes at page × 256; the rest are ignored
//   output  0x04, 5 bytes    [0x04, 0x10, 0x00, 0x00, 0x00] exactly: the DisplayPort firmware's end
//                            marker; counted, nothing is written
//
// Everything but the mode report is refused outside flash writing mode, and page writes while an
// erase runs. The state lives in the card's FlashState; the bytes in card<N>/flash.bin.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/bus_session.h"

namespace torvel::sim {

inline constexpr std::uint8_t kFlashModeReport = 0x01;
inline constexpr std::uint8_t kPageWriteReport = 0x04;
inline constexpr std::uint8_t kSectorEraseReport = 0x05;
inline constexpr std::uint8_t kEraseStatusReport = 0x06;

class FlashEndpoint {
 public:
  explicit FlashEndpoint(std::string directory) : directory_(std::move(directory)) {}

  // Each takes one report for card `card` (on the bus, present); false with the reason when the card
  // refuses it, in which case nothing changed.
  bool SetMode(Session& session, int card, std::span<const std::uint8_t> report, std::string* error);
  bool EraseSector(Session& session, int card, std::span<const std::uint8_t> report, std::string* error);
  bool EraseStatus(Session& session, int card, std::span<std::uint8_t> buffer, std::string* error);
  bool WritePage(Session& session, int card, std::span<const std::uint8_t> report, std::string* error);

 private:
  std::string directory_;
};

}  // namespace torvel::sim
