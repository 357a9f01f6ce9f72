// The simulated bus of a state directory: the cards on it, their HID endpoints and their faults.
//
// State lives in the directory (bus.json, card<N>/wire.log, card<N>/flash.bin) so that it persists
// across processes; every call takes the directory's file lock for its whole duration, so two
// processes on one directory are serialised. Cards are numbered from 1 in bus order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "platform/clock.h"

namespace torvel::sim {

// The input signal a card sees.
struct Signal {
  int width = 1920;
  int height = 1080;
  int frameRate = 60;  // nominal, integer frames per second
  bool interlaced = false;
  bool fractional = false;  // true rate = nominal × 1000 / 1001
  bool locked = true;
  bool hdcp = false;
};

// What the host side sees of one card on the bus.
struct CardView {
  int number = 0;  // 1-based position on the bus
  UsbIds ids;
  std::string serial;
  std::string instanceId;  // USB\VID_vvvv&PID_pppp\<serial>, unless a test overrode it
  std::wstring productString;
  std::wstring manufacturerString;
  int hidInterfaces = 1;
  bool present = true;
};

struct InitOptions {
  UsbIds model;
  int cards = 1;
  int hidInterfaces = 1;  // HID interfaces each card exposes
  int eraseBusyPolls = 2;  // erase status requests a sector erase answers busy for (0: idle at once)
};

// One entry of the bus's hotplug journal.
struct BusEvent {
  std::uint64_t sequence = 0;
  int card = 0;
  bool arrival = false;  // false: removal
  UsbIds ids;
};

class SimBus {
 public:
  // Creates (or replaces) a state directory holding fresh cards. False with a reason on failure.
  static bool Init(const std::string& directory, const InitOptions& options, std::string* error);

  // Opens an existing state directory; the clock times resets and returns.
  static std::unique_ptr<SimBus> Open(const std::string& directory, Clock& clock, std::string* error);

  ~SimBus();

  // Host view: the cards currently on the bus (absent cards are left out unless asked for).
  std::vector<CardView> Cards(bool includeAbsent = false);

  // HID endpoint of card `card`, interface `hidInterface` (0-based). Each request appends its
  // wire.log line. False when the card is absent or refuses the report; `error` says why.
  bool HidOutput(int card, int hidInterface, std::span<const std::uint8_t> report, std::string* error);
  bool HidInput(int card, int hidInterface, std::span<std::uint8_t> buffer, std::string* error);
  bool HidFeature(int card, int hidInterface, std::span<const std::uint8_t> report, std::string* error);

  // Hotplug journal: events with a sequence number above `after`.
  std::vector<BusEvent> EventsAfter(std::uint64_t after);

  // Faults and the bench: card 0 means every card.
  bool Unplug(int card);
  bool UnplugAfterTransfers(int card, int transfers);
  bool ClearFaults(int card);  // also brings an unplugged card back
  bool SetSignal(int card, const Signal& signal);
  bool SetInstanceId(int card, const std::string& instanceId);  // tests: odd instance ids

  // Flash faults, kept until ClearFaults (which also ends an erase hung by EraseNeverFinishes).
  // Requests to enter flash writing mode are refused.
  bool RefuseFlashMode(int card);
  // Sector erases are taken but erase nothing, and the erase status answers busy for good; while
  // hung, each further erase is taken the same way.
  bool EraseNeverFinishes(int card);
  // Page writes to page `pageIndex` (0-65535; the end marker counts as page 0x1000) are refused.
  // Each call adds a page. False for an index out of range.
  bool RefusePage(int card, int pageIndex);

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

  const std::string& directory() const;

 private:
  struct Impl;
  explicit SimBus(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The path of a card's wire log.
std::string WireLogPath(const std::string& directory, int card);

}  // namespace torvel::sim
