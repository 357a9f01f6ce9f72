// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated bus as a test bench: what tests, benchmarks and `torvelctl sim` use. It makes a bus
// (Init), tells whether a directory holds one (Check), sets the cards' faults and signal, bricks and
// replugs them, and reads back what they hold (flash, registers, EDID memories, tone map) past the
// host's view. A bench that plays the host itself takes the bus's wire(): the same implementation,
// so a held read or a running erase is shared between both faces of one bench.
//
// The state directory, its lock and the no-throw rule are those of sim_wire.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/clock.h"
#include "sim/bus/bus_types.h"
#include "sim/faces/sim_wire.h"

namespace torvel::sim {

struct CardFaults;

class SimBench {
 public:
  // Creates (or replaces) a state directory holding fresh cards. A failure with the reason; then the
  // directory holds the previous bus as it was (or none), never a half-made one.
  static Status Init(const std::string& directory, const InitOptions& options);

  // Whether Open would find a usable bus in `directory`: a directory with a readable, valid bus.json
  // whose lock can be taken. Changes nothing in it. A failure with the reason.
  static Status Check(const std::string& directory);

  // The failure of the first request a bus made from a recording refused ("differs from the
  // recording at exchange N: …"); empty when none came, on other buses, and when there is no bus.
  static std::string ReplayDivergence(const std::string& directory);

  // Opens an existing state directory; the clock times resets and returns. Null with the reason in
  // `why` (when given) when the directory holds no usable bus.
  static std::unique_ptr<SimBench> Open(const std::string& directory, Clock& clock, Status* why);

  ~SimBench();
  SimBench(const SimBench&) = delete;
  SimBench& operator=(const SimBench&) = delete;

  // The host's side of this bus, for benches that send requests themselves.
  SimWire& wire() { return *wire_; }

  // Faults and the bench: card 0 means every card.
  bool Unplug(int card);
  bool UnplugAfterTransfers(int card, int transfers);
  bool ClearFaults(int card);  // also brings an unplugged card back
  bool SetSignal(int card, const Signal& signal);
  bool SetCaptureFunction(int card, CaptureKind kind, const CaptureFunction& function);
  bool SetInstanceId(int card, const std::string& instanceId);  // tests: odd instance ids
  // The version block (register 0x02: firmware date, FPGA and DisplayPort converter versions) the
  // card reports from now on, as another firmware would.
  bool SetVersionBlock(int card, const std::vector<std::uint8_t>& block);

  // Flash faults, kept until ClearFaults (which also ends a running erase, hung or not).
  // Requests to enter flash writing mode are refused.
  bool RefuseFlashMode(int card);
  // Requests to leave flash writing mode are refused: the card stays in it.
  bool RefuseLeaveFlashMode(int card);
  // The bitstream's size record (a page write of length 8 to page 0x0400) is refused; other page
  // writes to that page are taken.
  bool RefuseSizeRecord(int card);
  // The reset report [0x12, 0x00] is refused: the card stays on the bus as it is.
  bool RefuseReset(int card);
  // Bridge faults, kept until ClearFaults. The bridge takes read requests but never replies: each
  // fetch of a reply times out, as on a card whose controller hangs.
  bool SilenceBridge(int card);
  // Every bridge write report is refused; reads go on.
  bool RefuseBridgeWrites(int card);
  // Sector erases are taken but erase nothing, and the erase status answers busy for good; while
  // hung, each further erase is taken the same way.
  bool EraseNeverFinishes(int card);
  // Page writes to page `pageIndex` (0-65535; the end marker counts as page 0x1000) are refused.
  // Each call adds a page. False for an index out of range.
  bool RefusePage(int card, int pageIndex);
  // The page write to page `pageIndex` (0-65535) is held: the host's request waits, not yet taken by
  // the card, until ClearFaults (a gate to look at a flash mid-way; the writer then goes on as if
  // nothing happened). One held page per card; a second call moves the hold.
  bool HoldPage(int card, int pageIndex);
  // The request to enter flash writing mode is held the same way, not yet taken, until ClearFaults.
  bool HoldFlashMode(int card);
  // Whether a request waits at one of the card's holds now (its held page or flash mode).
  bool WaitsAtHeldPage(int card);

  // What a card holds: a register block of the controller at 0x55 as it would be read.
  std::vector<std::uint8_t> ReadRegister(int card, std::uint8_t reg, std::size_t length);

  // Stores bytes in a settings register of the controller past the card's own checks, so it answers
  // a value it would never accept from the host (tests of a misbehaving card).
  bool PokeRegister(int card, std::uint8_t reg, const std::vector<std::uint8_t>& bytes);

  // The 1024-entry table the tone-map device rebuilt from the blocks it received; empty before any.
  std::vector<std::int16_t> ToneMapTable(int card);

  // `length` bytes of the card's flash from `address`; empty when the range leaves the 16 MiB or
  // there is no such card.
  std::vector<std::uint8_t> ReadFlash(int card, std::uint32_t address, std::size_t length);

  // Whether the card is in flash writing mode (false for no such card).
  bool InFlashMode(int card);

  // DisplayPort end markers the card has taken since the bus was created (0 for no such card).
  int DisplayPortEndMarkers(int card);

  // FX3 recovery. Brick: the card loses flash sector 0 (erased, so it cannot start from flash) and
  // comes back on the bus as the Cypress device of `mode`, logged "EVENT unplug" then "EVENT plug"
  // (a card that was absent only arrives). Card 0: every card.
  bool Brick(int card, BrickMode mode);
  // Unplugs the card and plugs it in again: it starts as at power-on, from flash when that holds an
  // image, else in the boot loader (so a card in NeedsReplug comes back in its boot loader).
  bool Replug(int card);
  // "normal", "bootloader", "programmer" or "replug"; empty for no such card.
  std::string CardMode(int card);
  // Fault, kept until ClearFaults: the boot loader takes every request and answers none.
  bool BootLoaderSilent(int card);

  // The EDID memory at `address` of the card: 256 bytes; empty when the card has none there.
  std::vector<std::uint8_t> ReadEdidMemory(int card, std::uint8_t address);
  // EDID faults, kept until ClearFaults: reads and writes of register byte `offset` at `address`
  // are refused; the memory at `address` stops answering altogether. False for no such card.
  bool RefuseEdidChunk(int card, std::uint8_t address, std::uint8_t offset);
  bool EdidMemoryAbsent(int card, std::uint8_t address);

  // From now on the cards answer as the recording at `path` (an absolute path) did, from its first
  // exchange on (replay/replay_gate.h).
  bool ReplayRecording(const std::string& path);

  const std::string& directory() const;

 private:
  explicit SimBench(std::shared_ptr<BusCore> core);
  bool SetFault(int card, bool CardFaults::*fault);
  std::shared_ptr<BusCore> core_;
  std::unique_ptr<SimWire> wire_;
};

}  // namespace torvel::sim
