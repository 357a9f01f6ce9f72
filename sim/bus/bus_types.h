// SPDX-License-Identifier: LGPL-2.1-or-later
// The values the simulated bus speaks in, shared by its rooms and its two faces (sim_wire.h, sim_bench.h):
// what a card sees and shows, how a broken one enumerates, the setup of a control request and what it
// came to, the options of a new bus and the entries of its hotplug journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "base/status.h"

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

// How one capture function (video or audio) of a card shows up to the host. A card announces both
// under its firmware's names; `sim media` hides one or renames it to try the host's fallbacks.
struct CaptureFunction {
  bool announced = true;
  std::optional<std::string> friendlyName;  // exactly the name announced, instead of the firmware's
  double toneAmplitude = 0.25;              // audio: peak of the test tone, 1 = full scale
};

enum class CaptureKind { Video, Audio };

// What the host side sees of one card on the bus.
struct CardView {
  int number = 0;          // 1-based position on the bus
  UsbIds ids;              // the card's model
  std::string serial;      // empty while bricked (the Cypress code enumerates without one)
  std::string instanceId;  // USB\VID_vvvv&PID_pppp\<serial>, unless a test overrode it; with the
                           // port path while bricked
  std::wstring productString;
  std::wstring manufacturerString;
  int hidInterfaces = 1;  // 0 while bricked
  bool present = true;
  std::string mode = "normal";   // "normal", "bootloader", "programmer" or "replug" (see BrickMode)
  UsbIds busIds;                 // the ids it enumerates with now: `ids`, or Cypress's while bricked
  std::uint64_t connection = 0;  // counts the card's arrivals on the bus; a handle of an earlier one is stale
  Signal signal;                 // the input the card sees
  // The capture filter names stored in the card's flash (filter-name registers); the firmware names
  // its functions after them when set.
  std::optional<std::string> flashVideoName;
  std::optional<std::string> flashAudioName;
  CaptureFunction video;
  CaptureFunction audio;
  std::string port;  // the USB port path it sits at ("1-<number>"), the same across replugs
};

// How a card whose firmware is broken shows up on the bus (SimBench::Brick).
enum class BrickMode {
  BootLoader,       // 0x04B4:0x00F3, the FX3 boot loader: RAM download (0xA0) and execute
  FlashProgrammer,  // 0x04B4:0x4720, Cypress's flash programmer: sector erase (0xC4), page writes (0xC2)
  NeedsReplug,      // 0x04B4:PID_CY80: answers nothing until it is unplugged and plugged again
};

// The setup packet of a vendor request on a card's control endpoint (see fx3_device.h).
struct ControlSetup {
  std::uint8_t requestType = 0;  // 0x40 host to device, 0xC0 device to host
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

inline constexpr int kControlRefused = -1;   // the card stalled the request
inline constexpr int kControlNoAnswer = -2;  // the card did not answer; a host waits out its timeout

// What a vendor request on a card's control endpoint came to.
struct ControlResult {
  int transferred = kControlRefused;  // bytes transferred, or kControlRefused / kControlNoAnswer
  Status status;                      // the reason when `transferred` is negative
};

inline constexpr int kMaxCards = 127;        // devices one USB bus can hold
inline constexpr int kMaxHidInterfaces = 8;  // HID interfaces one simulated card may expose

struct InitOptions {
  UsbIds model;
  int cards = 1;           // 0 to kMaxCards
  int hidInterfaces = 1;   // HID interfaces each card exposes, 1 to kMaxHidInterfaces
  int eraseBusyPolls = 2;  // erase status requests a sector erase answers busy for (0: idle at once)
  // The models of the first cards, in bus order (a bus of different cards); the others are `model`.
  std::vector<UsbIds> firstModels = {};
  // The serials of the first cards, in bus order (a bus made from a recording); the others are TV<number>.
  std::vector<std::string> firstSerials = {};
};

// One entry of the bus's hotplug journal.
struct BusEvent {
  std::uint64_t sequence = 0;
  int card = 0;
  bool arrival = false;  // false: removal
  UsbIds ids;
};

}  // namespace torvel::sim
