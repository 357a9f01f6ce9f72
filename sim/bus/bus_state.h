// SPDX-License-Identifier: LGPL-2.1-or-later
// The persisted model of a simulated bus (bus.json): its cards, their registers and faults, and the
// hotplug journal. Plain values; the JSON form is the state directory's contract:
//
//   { "reset_delay_ms": 500, "erase_busy_polls": 2,
//     "cards": [ { "model": "VID_F:PID_F01", "serial": "TV000001", "pending_serial": null,
//                  "instance_id": "USB\\VID_2E7F&PID_0F01\\TV000001", "instance_id_fixed": false,
//                  "port": "1-1", "product": "…", "manufacturer": "…", "hid_interfaces": 1,
//                  "presence": "present" | "resetting" | "unplugged", "returns_at_ms": 0, "boots": 0,
//                  "mode": "normal" | "bootloader" | "programmer" | "replug", "ram_boot": false,
//                  "factory_image": true,
//                  "faults": { "unplug_after": 0, "transfers": 0, "refuse_flash_mode": false,
//                              "refuse_leave_flash_mode": false, "refuse_size_record": false,
//                              "refuse_reset": false,
//                              "erase_never_finishes": false, "refused_pages": [ 4097, … ],
//                              "held_page": -1, "waiting_at_hold": false,
//                              "boot_loader_silent": false, "edid_absent": [ 84, … ],
//                              "refused_edid_chunks": [ [ 84, 8 ], … ] },
//                  "flash": { "writing_mode": false, "erase_polls_left": 0, "erase_ends_at_ms": 0,
//                             "erase_hung": false, "dp_end_markers": 0 },
//                  "signal": { "width": 1920, "height": 1080, "frame_rate": 60, "interlaced": false,
//                              "fractional": false, "locked": true, "hdcp": false },
//                  "registers": { "0x07": "01", … },        last value written, hex bytes
//                  "saved_registers": { … },                copy taken by "save settings"
//                  "flash_names": { "video": null, "audio": null },
//                  "media": { "video": { "announced": true, "name": null, "tone_amplitude": 0.25 },
//                             "audio": { … } },
//                  "xo3_update_requests": 0,
//                  "tone_map": { "high_bits": 0, "stream": "00 01 01 …" },     1024 bytes as received
//                  "edid": { "0x50": "00 ff ff ff ff ff ff 00 …", … } } ],   256 bytes per memory
//     "journal": { "sequence": 2, "events": [ { "sequence": 1, "card": 1, "kind": "removal",
//                                               "model": "VID_F:PID_F01" }, … ] } }
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/status.h"
#include "sim/bus/bus_types.h"
#include "sim/model/run_modes.h"

namespace torvel::sim {

enum class Presence { Present, Resetting, Unplugged };

struct CardFaults {
  int unplugAfter = 0;                // 0: not armed; else the card unplugs after this many requests
  int transfers = 0;                  // requests counted since the fault was armed
  bool refuseFlashMode = false;       // the request to enter flash writing mode is refused
  bool refuseLeaveFlashMode = false;  // the request to leave flash writing mode is refused
  // The bitstream's size record is refused: a page write of length 8 to page 0x0400, the first page
  // of the bitstream area. Data writes to that page are still taken.
  bool refuseSizeRecord = false;
  bool refuseReset = false;         // the reset report [0x12, 0x00] is refused
  bool eraseNeverFinishes = false;  // a sector erase hangs: nothing is erased, the status stays busy
  std::set<int> refusedPages;       // page indexes whose page writes are refused
  // A page write to this page index (-1: none) waits, not yet taken, until the hold is cleared; while
  // one waits, waitingAtHold is set, so another bus user can tell the writer has got that far.
  int heldPage = -1;
  bool holdFlashMode = false;  // the same for the request to enter flash writing mode
  bool waitingAtHold = false;
  bool bootLoaderSilent = false;              // the boot loader answers no request
  bool bridgeSilent = false;                  // the bridge takes read requests but never replies: fetches time out
  bool refuseBridgeWrites = false;            // the bridge refuses every write report (output report 11)
  std::set<std::uint8_t> absentEdidMemories;  // EDID memories that do not answer at all
  // (address, register byte) of EDID reads and writes that are refused.
  std::set<std::pair<std::uint8_t, std::uint8_t>> refusedEdidChunks;
};

// The flash programming side of the card's firmware. Lost when the card loses power (reset, unplug);
// kept across host processes.
//
// A sector erase runs until the card has answered erase_busy_polls status requests busy, or until
// its time is up, whichever comes first: the card finishes it whether or not anyone asks.
struct FlashState {
  bool writingMode = false;
  int erasePollsLeft = 0;          // erase status requests that still answer busy
  std::int64_t eraseEndsAtMs = 0;  // epoch milliseconds the running erase is over by itself
  bool eraseHung = false;          // an erase started under the erase-never-finishes fault: busy for good
  int displayPortEndMarkers = 0;   // DisplayPort end markers received, ever

  bool EraseBusy() const { return eraseHung || erasePollsLeft > 0; }
  // The erase is over (a hung one stays hung until its fault is cleared or the card loses power).
  void EndErase() {
    erasePollsLeft = 0;
    eraseEndsAtMs = 0;
  }
  // The card lost power: its firmware starts again outside flash writing mode, no erase running.
  void PowerCycle() {
    writingMode = false;
    EndErase();
    eraseHung = false;
  }
};

struct CardState {
  UsbIds ids;
  std::string serial;                        // the USB serial the card enumerates with
  std::optional<std::string> pendingSerial;  // written to register 0x05; applies when the card returns
  std::string instanceId;
  bool instanceIdFixed = false;  // set by a test; kept when the serial changes
  // The USB port path the card sits at: its slot on the bus ("1-<number>") from when the bus was made,
  // kept across replugs, resets and restarts of the simulator, as a card stays in its socket.
  std::string port;
  std::string product;
  std::string manufacturer;
  int hidInterfaces = 1;
  Presence presence = Presence::Present;
  std::int64_t returnAtMs = 0;  // epoch milliseconds a resetting card comes back
  std::uint64_t boots = 0;      // counts returns to the bus; requests of an earlier boot are void
  RunMode mode = RunMode::Normal;
  bool ramBoot = false;  // left the bus to start a firmware loaded into RAM: comes back running it
  // Until sector 0 of flash.bin is first erased or programmed, the card starts the firmware it left
  // the factory with, which flash.bin (erased when the bus is made) does not hold. From then on it
  // starts from flash.bin: a sector 0 that does not begin with "CY" leaves it in its boot loader.
  bool factoryImage = true;
  CardFaults faults;
  FlashState flash;
  Signal signal;
  // Controller at 0x55: the last value written to each writable register.
  std::map<std::uint8_t, std::vector<std::uint8_t>> registers;
  std::map<std::uint8_t, std::vector<std::uint8_t>> savedRegisters;  // copy kept by "save settings"
  // The version block register 0x02 reads (firmware date, FPGA and DisplayPort converter versions) when
  // set, instead of the one of the card's model: a card that runs another firmware, until a new
  // device image is written (card_mode.h).
  std::optional<std::vector<std::uint8_t>> versionBlock;
  std::optional<std::string> flashVideoName;  // capture filter names stored in flash (register 0x04)
  std::optional<std::string> flashAudioName;
  CaptureFunction videoFunction;  // as `sim media` left them
  CaptureFunction audioFunction;
  int xo3UpdateRequests = 0;  // register 0x0D writes of 0xA2
  // Tone-map device at 0x5D: the 32 received blocks as one 1024-byte stream, and bits 8-9 of the
  // first entry (the header of block 0). Empty until a block arrives.
  std::vector<std::uint8_t> toneMapStream;
  std::uint8_t toneMapHighBits = 0;
  // EDID memories, by I2C address: 256 bytes each, at the addresses of the card's model.
  std::map<std::uint8_t, std::vector<std::uint8_t>> edid;
};

struct BusJournal {
  std::uint64_t sequence = 0;   // sequence of the newest event ever recorded
  std::deque<BusEvent> events;  // the newest kJournalLength events, oldest first
};

inline constexpr std::size_t kJournalLength = 64;
inline constexpr std::int64_t kDefaultResetDelayMs = 500;
inline constexpr int kDefaultEraseBusyPolls = 2;

// A bus made from a recording (sim init --from-recording): the cards' requests are checked against
// the recording's exchanges in order and answered as recorded. bus.json: "replay": { "recording":
// "<absolute path>", "next_exchange": 1, "diverged": "differs from …" }, absent on other buses.
struct ReplayCursor {
  std::string recording;
  int nextExchange = 1;  // "n" of the first exchange not yet answered
  // The failure of the first request the recording did not hold; empty until one came. It stays, so
  // a command that went on past a refused request still ends as failed (a recording is a test).
  std::string divergence = {};
};

struct BusState {
  std::int64_t resetDelayMs = kDefaultResetDelayMs;
  // Status requests a sector erase answers busy for; it ends by itself after (N + 1) × 100 ms, as
  // long as a host that waits 100 ms before each request sees it busy N times.
  int eraseBusyPolls = kDefaultEraseBusyPolls;
  std::vector<CardState> cards;  // cards[0] is card 1
  BusJournal journal;
  std::optional<ReplayCursor> replay;
};

// The port path of the bus's card `number` (1-based) when the bus is made: "1-<number>".
std::string SlotPortPath(int number);

// The instance id a card with these ids and serial enumerates with; an empty serial gives its port path.
std::string MakeInstanceId(UsbIds ids, const std::string& serial, const std::string& port);

// Appends an event to the journal, dropping the oldest beyond kJournalLength.
void RecordEvent(BusJournal& journal, int card, bool arrival, UsbIds ids);

nlohmann::ordered_json ToJson(const BusState& state);
// Fails (InvalidInput) with the reason when the document is not a bus; `state` is then unchanged.
Status FromJson(const nlohmann::ordered_json& document, BusState& state);

}  // namespace torvel::sim
